#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>

#include <Signalry/AnalysisFrequencyRangeHistory.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Timbrekit {

// Attenuates a voice's overtones inside a changing set of stop bands. Each band has a core of gain
// 0 and straight skirts on both sides, an age and an idle count; whoever drives the bands adds,
// touches, ages and removes them while the music plays, and every voice follows with gain ramps
// over many cycles: falling over 100 cycles, rising over 300.
//
// Its parameters are not stored (the payload is empty): one definition is made at run time, shared
// by the sounds of many sound definitions, and its bands are driven through the definition.
class TIMBREKIT_EXPORT SilenceFrequencyBands : public Toneforge::Layer
{
public:
    struct TIMBREKIT_EXPORT StopBand
    {
        // A short text returned by value, for traces.
        class Str
        {
        public:
            static constexpr int capacity = 180;

            const char* c_str() const { return m_text; }
            char* buffer() { return m_text; }

        private:
            char m_text[capacity] = {};
        };

        float frequency = -1.0f; // Hz, the centre; recognises the same band again
        float lowUnity = -1.0f; // gain 1 at or below
        float lowZero = -1.0f; // gain 0 from here ...
        float highZero = -1.0f; // ... up to here
        float highUnity = -1.0f; // gain 1 at or above
        int idle = 0; // time steps since the band was last touched
        int age = 0; // time steps since the band was created
        // The notes the band belongs to; an element -1 ends the meaningful part of the list.
        std::vector<int> noteIndices;

        // The core from f / w to f * w, the skirts 3% wider. Idle count, age and notes stay.
        void createAroundFrequency(float f, float w);
        void addNoteIndex(int index);
        // Scans up to and including the first -1, so -1 itself is found when asked for.
        bool hasNoteIndex(int index) const;
        void touch() { idle = 0; }
        // 0 < lowUnity < lowZero < highZero < highUnity.
        bool isValid() const;
        // The same band: other's frequency within half a percent of this one's and other's first
        // note among this band's notes. A band without notes matches nothing, nor is it matched.
        bool matches(const StopBand& other) const;
        float frequencyGain(float f) const;
        // Rises from 1/timeout with the age, and falls back after timeout idle steps. 0 for a
        // timeout below 1, which no definition accepts.
        float timeGain(int timeout) const;
        // The first note (-1 for a band without notes), the four edges and the idle count.
        Str toStr() const;
    };

    // The bands shared by all layers made from it. One definition serves sound definitions of many
    // sounds, and its shared mutex is the one of the sound definition it joined last, so a sound of
    // another one does not exclude its callers by that mutex alone: the bands have a mutex of their
    // own as well, which every band operation and every layer update takes inside the shared one.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        static constexpr int defaultTimeoutSeconds = 3;

        Definition();
        // The copy has its own bands and shares the range history.
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // Touches the first band that matches, else appends a copy. A band without notes or with
        // edges out of order is refused with a warning; false then.
        [[nodiscard]] bool addStopBand(const StopBand& band);
        // Touches every band of the note; true when there was one.
        bool touchBandsByNoteIndex(int index);
        // Every band grows one step older and idler.
        void timeStep();
        // Removes the bands idle for limit steps or more, keeping the order of the others.
        void removeIdleBands(int limit);
        void clearAllStopBands();
        // Opens a sample of the history at time and records every band's age, idle count and core.
        void pushStatusToRangeHistory(double time);

        const std::shared_ptr<Signalry::AnalysisFrequencyRangeHistory>& rangeHistory() const { return m_rangeHistory; }
        // The time steps after which an idle band stops silencing. Values below 1 are refused with
        // a warning and the timeout stays.
        void setTimeout(int timeout);
        int timeout() const { return m_timeout.load(std::memory_order_relaxed); }
        size_t stopBandCount() const;
        std::vector<StopBand> stopBands() const;

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        friend class SilenceFrequencyBands;

        mutable std::mutex m_bandMutex;
        std::vector<StopBand> m_stopBands;
        std::shared_ptr<Signalry::AnalysisFrequencyRangeHistory> m_rangeHistory;
        std::atomic<int> m_timeout{defaultTimeoutSeconds};
    };

    // The gain ramp of one overtone.
    struct OvertoneState
    {
        float step = 0.0f; // per cycle
        float current = 1.0f;
        float target = 1.0f;
        float cyclesLeft = 0.0f;
    };

    explicit SilenceFrequencyBands(std::shared_ptr<Definition> definition);
    SilenceFrequencyBands(const SilenceFrequencyBands& other);
    SilenceFrequencyBands& operator=(const SilenceFrequencyBands& other);
    ~SilenceFrequencyBands() override;

    const std::shared_ptr<Definition>& definition() const { return m_definition; }

    // Starts every gain at 1 and applies the bands at once.
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

    const std::vector<OvertoneState>& overtoneStates() const { return m_states; }

private:
    void computeTargets(const Toneforge::Voice& voice, const std::vector<StopBand>& bands, int timeout);
    void applyGains(Toneforge::Voice& voice);

    std::shared_ptr<Definition> m_definition;
    std::vector<OvertoneState> m_states;
    int m_cycle = 0; // since note-on
    int m_countdown = 1; // cycles until the targets are computed again
};

} // namespace Timbrekit

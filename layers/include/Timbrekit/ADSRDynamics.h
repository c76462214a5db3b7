#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

namespace Timbrekit {

// A volume envelope: straight-line segments between control points, each point a duration from
// the previous one (the first from note-on, at gain 0) and a level. Every cycle the layer scales all
// overtones of its voice by the envelope's gain and ends the voice once the last point has passed.
// A held note stays at the level of the point before the last until its note-off; the note-off starts
// the last segment, the release, from the gain the voice has at that moment.
//
// Stands after a layer that sets the overtones.
class TIMBREKIT_EXPORT ADSRDynamics : public Toneforge::Layer
{
public:
    struct ControlPoint
    {
        float durationMS = 100.0f;
        // The segment's length in samples at the definition's sample rate; derived, not stored.
        int samples = 4410;
        float level = 1.0f;

        bool operator==(const ControlPoint&) const = default;
    };

    // The points shared by the voices of a sound. The editing operations take the definition's
    // shared mutex, so an editor may change an envelope while it plays; the accessors do not.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        static constexpr quint32 maxPoints = 10000;

        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // Four points: attack, decay, sustain and release, which falls to 0.
        void createADSR(float attackMS, float attackLevel, float decayMS, float decayLevel, float sustainMS,
            float sustainLevel, float releaseMS);
        // Inserts a point at the absolute time timeMS, before the first point that ends after it; the
        // later points keep their durations. Nothing is added at or after the end of the envelope.
        void addControlPoint(float timeMS, float level);
        // Lengthens point index by deltaMS and sets its level (the last point's level stays 0).
        void updateControlPoint(size_t index, float deltaMS, float level);
        void erasePoint(size_t index);

        bool isEmpty() const { return m_points.empty(); }
        const ControlPoint& point(size_t index) const { return m_points[index]; }
        const std::vector<ControlPoint>& points() const { return m_points; }
        // The absolute time of point index: the sum of the durations up to it, or of all of them for
        // an index past the end.
        float pointTimeMS(size_t index) const;

        float sampleRate() const { return m_sampleRate; }
        void setSampleRate(float rate) override;

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        int samplesFor(float durationMS) const;
        void recomputeSamples();

        std::vector<ControlPoint> m_points;
        float m_sampleRate = 44100.0f;
    };

    ADSRDynamics();
    ADSRDynamics(const ADSRDynamics& other);
    ADSRDynamics& operator=(const ADSRDynamics& other);
    ~ADSRDynamics() override;

    void setDefinition(std::shared_ptr<Definition> definition);

    void prepareForOperation(Toneforge::Voice& voice, const Toneforge::Context& context) override;
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void noteOff(Toneforge::Voice& voice, const Toneforge::NoteOff& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

private:
    std::shared_ptr<Definition> m_definition;
    int m_index = 0;
    int m_samplesLeft = 0;
    bool m_released = false;
    // The envelope's gain in the latest cycle, where a release starts from.
    float m_gain = 0.0f;
    float m_releaseFrom = 0.0f;
};

} // namespace Timbrekit

#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>

#include <Mathic/RandomUniform.h>

#include <memory>
#include <vector>

namespace Timbrekit {

// Keeps a voice from sounding static: each overtone's amplitude is multiplied by a gain of its own
// that glides in straight lines from one random target to the next. Every layer object draws from
// its own generator, so voices and overtones wander independently.
//
// The glides carry on from note to note of a voice; only the first note of a voice, and overtones
// that appear later, fade in from silence over their first glide.
class TIMBREKIT_EXPORT OvertoneAmplitudeRandomizer : public Toneforge::Layer
{
public:
    // How far targets stray from 1 and how many are drawn per second. Reads, writes and the setters
    // take the shared mutex; the layers read the values under the sound's hold of it.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // A range that is not a finite number draws no targets, nor does a rate of 0 or below (or
        // one that is not a number): the layer then leaves the amplitudes alone.
        float range() const { return m_range; }
        float rate() const { return m_rate; }
        void setRange(float range);
        void setRate(float rate);

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        float m_range = 0.1f;
        float m_rate = 10.0f;
    };

    struct OvertoneState
    {
        float secondsLeft = 0.0f; // until the next target is drawn
        float step = 0.0f; // gain change per cycle
        float current = 0.0f;
        float target = 0.0f;
        int cyclesLeft = 0; // until the glide reaches the target
    };

    // The generator gets a seed of its own; a copy repeats its source's random sequence.
    OvertoneAmplitudeRandomizer();
    OvertoneAmplitudeRandomizer(const OvertoneAmplitudeRandomizer& other);
    OvertoneAmplitudeRandomizer& operator=(const OvertoneAmplitudeRandomizer& other);
    ~OvertoneAmplitudeRandomizer() override;

    void setDefinition(std::shared_ptr<Definition> definition);

    // The glides do not restart with a note.
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

    const std::vector<OvertoneState>& overtoneStates() const { return m_states; }

private:
    void startGlide(OvertoneState& state, float rate, float range, float cycleSeconds);

    std::shared_ptr<Definition> m_definition;
    std::vector<OvertoneState> m_states;
    Mathic::RandomUniform m_random;
};

} // namespace Timbrekit

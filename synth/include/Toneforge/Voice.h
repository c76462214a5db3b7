#pragma once

#include <Toneforge/NoteNumber.h>
#include <Toneforge/Sinusoid.h>
#include <Toneforge/toneforge_export.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Toneforge {

class Context;
class Layer;
class NoteOff;
class NoteOn;

// One polyphony slot of a sound: a list of overtones and one layer object per layer of the sound.
// The layers set the overtones' targets at note-on and once per cycle; the voice ramps the
// oscillators to them and sums nothing itself (the sound's space engine reads every overtone).
//
// States: free (not active), sounding (active), releasing (active, off event seen). A layer ends
// the note with finish(); the sound's allNotesOff frees every voice at once.
class TONEFORGE_EXPORT Voice
{
public:
    // The target of one overtone, written by the layers.
    struct TONEFORGE_EXPORT OverToneParameters
    {
        float frequency = 110.0f; // Hz
        float amplitude = 1.0f; // linear gain
        bool isSinusoid = true; // false: a band of noise around the frequency
    };

    // An oscillator and its targets.
    class TONEFORGE_EXPORT OverTone : public Sinusoid
    {
    public:
        OverTone() = default;

        OverToneParameters& parameters() { return m_parameters; }
        const OverToneParameters& parameters() const { return m_parameters; }

        // At note-on: the oscillator takes its kind from the parameters, the amplitude ramps up from
        // 0 over one cycle, the frequency starts at its target, and the phase is spread by the
        // overtone's position so the partials of a voice do not start in phase. The voice counts
        // the ramp's samples for all its overtones.
        void startInterpolators(const Context& context, int index);
        // Once per cycle, after the layers: ramps from where the oscillator is to the new targets.
        void updateInterpolatorsForCycle(const Context& context);
        // Fades partials out towards the ends of the audible range by scaling the amplitude target
        // itself; a frequency that is not a number silences the partial.
        void removeExcessFrequencies();

    private:
        OverToneParameters m_parameters;
    };

    Voice() = default;

    void setLayers(const std::vector<std::shared_ptr<Layer>>& layers) { m_layers = layers; }
    const std::vector<std::shared_ptr<Layer>>& layers() const { return m_layers; }

    // New overtones are default ones (110 Hz, amplitude 1, sine), surplus ones go from the end.
    void setOvertoneCount(size_t count) { m_overtones.resize(count); }
    size_t overtoneCount() const { return m_overtones.size(); }
    // No range check: i < overtoneCount() is the caller's duty.
    OverToneParameters& overtoneParameters(size_t i) { return m_overtones[i].parameters(); }
    const OverToneParameters& overtoneParameters(size_t i) const { return m_overtones[i].parameters(); }
    void setOvertoneParameters(size_t i, const OverToneParameters& parameters)
    {
        m_overtones[i].parameters() = parameters;
    }
    const std::vector<OverTone>& overtones() const { return m_overtones; }

    void noteOn(const NoteOn& event, const Context& context);
    void noteOff(const NoteOff& event, const Context& context);
    // The note is over; the voice is free.
    void finish()
    {
        m_isActive = false;
        m_hasOffEvent = false;
    }
    void prepareForOperation(const Context& context);
    void prepareForCycle(const Context& context);
    void synthesizeOneSample()
    {
        // One loop per case, so the test is made once per voice and not once per overtone.
        if (m_rampSamplesLeft > 1) {
            --m_rampSamplesLeft;
            synthesizeOvertones<false>();
        } else {
            m_rampSamplesLeft = 0;
            synthesizeOvertones<true>();
        }
    }
    // Samples until the overtones' ramps reach their targets; 0 once they have.
    int rampSamplesLeft() const { return m_rampSamplesLeft; }
    // The sum of the overtones' outputs of the last sample: what a mono space adds, without a
    // second pass over the overtones.
    float outputSum() const { return m_outputSum; }

    float fundamentalFrequency() const { return m_fundamentalFrequency; }
    float velocity() const { return m_velocity; }
    NoteNumber key() const { return m_key; }
    bool isActive() const { return m_isActive; }
    bool hasOffEvent() const { return m_hasOffEvent; }
    // The synthesizer's note-on count when this note started: which of two voices started later.
    int noteOnIndex() const { return m_noteOnIndex; }

private:
    friend class PartialRendererAccess;

    template <bool lands>
    void synthesizeOvertones()
    {
        float sum = 0.0f;
        for (OverTone& overtone : m_overtones) {
            overtone.synthesizeOneSample(lands);
            sum += overtone.output();
        }
        m_outputSum = sum;
    }

    std::vector<OverTone> m_overtones;
    std::vector<std::shared_ptr<Layer>> m_layers;
    float m_fundamentalFrequency = 110.0f;
    float m_velocity = 0.5f;
    NoteNumber m_key = NoteNumber(60);
    bool m_isActive = false;
    bool m_hasOffEvent = false;
    int m_noteOnIndex = 0;
    float m_outputSum = 0.0f;
    int m_rampSamplesLeft = 0;
};

} // namespace Toneforge

/*
 * Runs one note: noteOn sets key, frequency and velocity, lets the layers act and starts the
 * overtones, and prepareForCycle repeats the layer update and ramp setup for each cycle. Amplitude
 * and frequency move in ramps one cycle long, so a new value is approached gradually. Layers run
 * before the overtones are set up, because the ramp targets are read from the overtone parameters.
 */
#include <Toneforge/Voice.h>

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

namespace Toneforge {

namespace {

// n == 0 means no ramp: the value jumps to its target at once.
void rampTo(Sinusoid::Interpolator& ramp, float target, int frames)
{
    ramp.target = target;
    if (frames > 0) {
        // From 0 to 0.5 over 256 frames the step is 0.001953125.
        ramp.step = float((double(target) - double(ramp.current)) / frames);
    } else {
        ramp.current = target;
        ramp.step = 0.0f;
    }
}

} // namespace

void Voice::OverTone::startInterpolators(const Context& context, int index)
{
    removeExcessFrequencies();
    m_isSinusoid = m_parameters.isSinusoid;

    // Amplitude starts from silence, whereas omega begins at its target, so the note does not
    // glide in from an earlier pitch.
    m_amplitude.current = 0.0f;
    rampTo(m_amplitude, m_parameters.amplitude, context.samplesPerCycle());

    const float omega = frequencyToOmega(context.sampleRate(), m_parameters.frequency);
    m_omega.current = omega;
    m_omega.target = omega;
    m_omega.step = 0.0f;

    // Gives overtones start phases within 0 to 511 that repeat after 13: index 1 gives 157, index
    // 4 gives 630 & 511 = 118.
    setPhase(float(int(float(index % 13) * 157.53847f) & 511));
}

void Voice::OverTone::updateInterpolatorsForCycle(const Context& context)
{
    removeExcessFrequencies();
    const int frames = context.samplesPerCycle();
    rampTo(m_amplitude, m_parameters.amplitude, frames);
    rampTo(m_omega, frequencyToOmega(context.sampleRate(), m_parameters.frequency), frames);
}

void Voice::OverTone::removeExcessFrequencies()
{
    const float f = m_parameters.frequency;
    float& amplitude = m_parameters.amplitude;
    // The negated test also catches NaN. Near both limits the amplitude fades instead of being
    // cut: 17.5 Hz and 19750 Hz each halve it.
    if (!(f > 15.0f) || f >= 20000.0f)
        amplitude = 0.0f;
    else if (f < 20.0f)
        amplitude *= (f - 15.0f) / 5.0f;
    else if (f > 19500.0f)
        amplitude *= (20000.0f - f) / 500.0f;
}

void Voice::noteOn(const NoteOn& event, const Context& context)
{
    if (m_layers.empty())
        Basalt::Trace::fatal("Voice::noteOn # No features");
    m_isActive = true;
    m_fundamentalFrequency = NoteOn::keyToFrequencyI(event.noteNumber(), context.a4Ref());
    m_velocity = event.velocity01();
    m_key = event.noteNumber();
    m_noteOnIndex = context.noteOnCount();
    for (const std::shared_ptr<Layer>& layer : m_layers)
        layer->noteOn(*this, event, context);
    for (size_t i = 0; i < m_overtones.size(); ++i)
        m_overtones[i].startInterpolators(context, int(i));
    m_rampSamplesLeft = std::max(context.samplesPerCycle(), 0);
}

void Voice::noteOff(const NoteOff& event, const Context& context)
{
    // Marks the release and tells the layers; m_isActive is not cleared here.
    m_hasOffEvent = true;
    for (const std::shared_ptr<Layer>& layer : m_layers)
        layer->noteOff(*this, event, context);
}

void Voice::prepareForOperation(const Context& context)
{
    for (const std::shared_ptr<Layer>& layer : m_layers)
        layer->prepareForOperation(*this, context);
}

void Voice::prepareForCycle(const Context& context)
{
    for (const std::shared_ptr<Layer>& layer : m_layers)
        layer->update(*this, context);
    for (OverTone& overtone : m_overtones)
        overtone.updateInterpolatorsForCycle(context);
    m_rampSamplesLeft = std::max(context.samplesPerCycle(), 0);
}

} // namespace Toneforge

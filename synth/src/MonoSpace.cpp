/*
 * Mixes a sound's voices into the left channel at one gain, adding to what the buffer already
 * holds. Single frames sum the active voices' latest outputs; whole cycles go through
 * PartialRenderer, with no right buffer.
 */
#include <Toneforge/MonoSpace.h>

#include <Toneforge/Context.h>
#include <Toneforge/PartialRenderer.h>
#include <Toneforge/Sound.h>
#include <Toneforge/Voice.h>

namespace Toneforge {

MonoSpace::~MonoSpace() = default;

void MonoSpace::collect(float* frame, Sound& sound, const Context&)
{
    float sum = 0.0f;
    for (const Voice* voice : sound.voicesToPlay()) {
        if (voice->isActive())
            sum += voice->outputSum();
    }
    frame[0] = sum * m_gain + frame[0];
}

void MonoSpace::collectCycle(float* left, float*, int frames, Sound& sound, const Context& context)
{
    PartialRenderer::Panning mono;
    mono.gainLeft = m_gain;
    PartialRenderer::renderVoices(sound.voicesToPlay(), mono, left, nullptr, frames, context.sampleRate());
}

} // namespace Toneforge

#include <Toneforge/MonoSpace.h>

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

} // namespace Toneforge

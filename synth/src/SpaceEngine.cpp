/*
 * Offers a per-sample way to render a cycle: each frame is synthesized from zero and added to left
 * and right, which therefore accumulate.
 */
#include <Toneforge/SpaceEngine.h>

#include <Toneforge/Sound.h>

namespace Toneforge {

SpaceEngine::~SpaceEngine() = default;

void SpaceEngine::collectCycle(float* left, float* right, int frames, Sound& sound, const Context& context)
{
    for (int i = 0; i < frames; ++i) {
        float frame[2] = {0.0f, 0.0f};
        sound.synthesizeOneSample(frame, context);
        left[i] += frame[0];
        right[i] += frame[1];
    }
}

} // namespace Toneforge

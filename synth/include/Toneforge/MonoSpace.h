#pragma once

#include <Toneforge/SpaceEngine.h>
#include <Toneforge/toneforge_export.h>

namespace Toneforge {

// Sums every overtone into the first channel of the frame; the second is left alone.
class TONEFORGE_EXPORT MonoSpace : public SpaceEngine
{
public:
    MonoSpace() = default;
    ~MonoSpace() override;

    void collect(float* frame, Sound& sound, const Context& context) override;
    void collectCycle(float* left, float* right, int frames, Sound& sound, const Context& context) override;
};

} // namespace Toneforge

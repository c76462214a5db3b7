#pragma once

#include <HearkenUI/TuningAccuracy.h>

namespace HearkenUI {

// Aims at the nearest key of the equal-tempered scale; halfway goes away from zero (up).
class HEARKENUI_EXPORT TuningAccuracyChromatic : public TuningAccuracy
{
public:
    TuningAccuracyChromatic() = default;

    void putPitch(float frequencyHz, float a4Hz) override;
};

} // namespace HearkenUI

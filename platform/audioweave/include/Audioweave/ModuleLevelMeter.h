#pragma once

#include <Audioweave/Module.h>
#include <Audioweave/audioweave_export.h>
#include <Patterns/NotCopyable.h>

#include <array>
#include <atomic>

namespace Audioweave {

// Measures the peak level of each input channel; the level falls by 20 dB a second after a peak, so
// a meter polled every few tens of milliseconds sees every peak. No outputs. channelCount and
// channelLevel may be read from any thread (the GUI's poll) while the audio thread measures.
class AUDIOWEAVE_EXPORT ModuleLevelMeter : public Module, private Patterns::NotCopyable
{
public:
    ModuleLevelMeter();

    // The inputs prepare settled on; 0 before.
    int channelCount() const;
    // Linear level, 1.0 is full scale; 0 for a channel that does not exist.
    float channelLevel(int channel) const;

    [[nodiscard]] bool prepare(int& inputs, int& outputs) override;
    void process(float** in, float** out, int frames, const CallbackTime& time) override;

private:
    std::atomic<int> m_channelCount{0};
    std::array<std::atomic<float>, 64> m_levels{};
};

} // namespace Audioweave

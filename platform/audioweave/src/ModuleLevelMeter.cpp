/*
 * Keeps a falling peak level per channel, written by process and read through channelLevel from
 * other threads without a lock. It has inputs only and passes no audio on.
 */
#include <Audioweave/ModuleLevelMeter.h>

#include <algorithm>
#include <cmath>

namespace Audioweave {

ModuleLevelMeter::ModuleLevelMeter() = default;

int ModuleLevelMeter::channelCount() const
{
    return m_channelCount.load(std::memory_order_acquire);
}

float ModuleLevelMeter::channelLevel(int channel) const
{
    if (channel < 0 || channel >= channelCount())
        return 0.0f;
    return m_levels[static_cast<std::size_t>(channel)].load(std::memory_order_relaxed);
}

bool ModuleLevelMeter::prepare(int& inputs, int& outputs)
{
    inputs = std::clamp(inputs, 1, static_cast<int>(m_levels.size()));
    outputs = 0;
    for (auto& level : m_levels)
        level.store(0.0f, std::memory_order_relaxed);
    // Stored last with release order, so a reader that sees the new count also sees the cleared
    // levels.
    m_channelCount.store(inputs, std::memory_order_release);
    return true;
}

void ModuleLevelMeter::process(float** in, float** out, int frames, const CallbackTime& time)
{
    // 20 dB a second: the factor for this block's length.
    const float fall = std::pow(10.0f, -static_cast<float>(frames) / static_cast<float>(sampleRate()));
    const int channels = m_channelCount.load(std::memory_order_relaxed);
    for (int channel = 0; channel < channels; ++channel) {
        float peak = 0.0f;
        for (int frame = 0; frame < frames; ++frame)
            peak = std::max(peak, std::fabs(in[channel][frame]));
        std::atomic<float>& level = m_levels[static_cast<std::size_t>(channel)];
        // A higher peak shows at once, a lower one only as the old level falls: 4410 frames at
        // 44100 Hz scale it by 10^-0.1, about 0.79.
        level.store(std::max(peak, level.load(std::memory_order_relaxed) * fall), std::memory_order_relaxed);
    }
}

} // namespace Audioweave

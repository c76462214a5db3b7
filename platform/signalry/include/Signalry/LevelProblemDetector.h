#pragma once

#include <Patterns/NotCopyable.h>
#include <Signalry/signalry_export.h>

#include <atomic>
#include <cstdint>

namespace Signalry {

// Watches an input for the two level problems a player should hear about: a long silence (no
// sample above -70 dBFS for 10 seconds) and overload (a sample at or above -0.1 dBFS within the
// last 2 seconds). process runs on the audio thread and allocates nothing and takes no lock; the
// state is read from any thread. Non-finite samples count as 0. Times are counted in samples
// processed, so a stalled input keeps the state it had.
class SIGNALRY_EXPORT LevelProblemDetector : private Patterns::NotCopyable
{
public:
    static constexpr float silenceLevelDb = -70.0f;
    static constexpr float silenceSeconds = 10.0f;
    static constexpr float overloadLevelDb = -0.1f;
    static constexpr float overloadHoldSeconds = 2.0f;

    LevelProblemDetector() = default;

    // Rates that are not positive and finite are traced and leave the rate as it was (44100 at
    // first). Starts the watching afresh.
    void setSampleRate(float sampleRate);
    float sampleRate() const { return m_sampleRate; }

    void process(const float* samples, int count);

    bool isLongSilence() const;
    bool isOverload() const;

private:
    float m_sampleRate = 44100.0f;
    std::atomic<std::int64_t> m_processed{0};
    // Sample positions one past the last loud and the last overloaded sample; -1 for none yet.
    std::atomic<std::int64_t> m_lastSound{0};
    std::atomic<std::int64_t> m_lastOverload{-1};
};

} // namespace Signalry

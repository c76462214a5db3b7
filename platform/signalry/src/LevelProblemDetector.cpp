/*
 * Watches an audio stream for long silence and recent overload. process() records how far the
 * stream has come and the positions just after the last audible and the last overloaded sample,
 * and the two queries compare their distance with a time converted to samples. The positions are
 * atomics, so the queries can run on a different thread from process().
 */
#include <Signalry/LevelProblemDetector.h>

#include <Basalt/Trace.h>

#include <cmath>

namespace Signalry {

namespace {

float dbToAmplitude(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

} // namespace

void LevelProblemDetector::setSampleRate(float sampleRate)
{
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0f)) {
        Basalt::Trace::error("LevelProblemDetector::setSampleRate # Invalid rate %f", double(sampleRate));
        return;
    }
    m_sampleRate = sampleRate;
    m_processed.store(0, std::memory_order_release);
    // Zero makes silence count from the start of the stream, while -1 below says that there has
    // been no overload yet.
    m_lastSound.store(0, std::memory_order_release);
    m_lastOverload.store(-1, std::memory_order_release);
}

void LevelProblemDetector::process(const float* samples, int count)
{
    if (!samples || count <= 0)
        return;
    static const float silence = dbToAmplitude(silenceLevelDb);
    static const float overload = dbToAmplitude(overloadLevelDb);
    const std::int64_t start = m_processed.load(std::memory_order_relaxed);
    std::int64_t lastSound = -1;
    std::int64_t lastOverload = -1;
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        const float level = std::isfinite(x) ? std::abs(x) : 0.0f;
        if (level > silence)
            lastSound = i;
        if (level >= overload)
            lastOverload = i;
    }
    // Stored as the position after the sample: index 99 in a first block of 512 gives 100, so the
    // distance to m_processed is 412, the samples that followed it.
    if (lastSound >= 0)
        m_lastSound.store(start + lastSound + 1, std::memory_order_release);
    if (lastOverload >= 0)
        m_lastOverload.store(start + lastOverload + 1, std::memory_order_release);
    // Stored last, so a query that reads the new total also sees the positions from the same
    // block.
    m_processed.store(start + count, std::memory_order_release);
}

bool LevelProblemDetector::isLongSilence() const
{
    const std::int64_t processed = m_processed.load(std::memory_order_acquire);
    const std::int64_t lastSound = m_lastSound.load(std::memory_order_acquire);
    return double(processed - lastSound) >= double(silenceSeconds) * double(m_sampleRate);
}

bool LevelProblemDetector::isOverload() const
{
    const std::int64_t processed = m_processed.load(std::memory_order_acquire);
    const std::int64_t lastOverload = m_lastOverload.load(std::memory_order_acquire);
    return lastOverload >= 0 && double(processed - lastOverload) < double(overloadHoldSeconds) * double(m_sampleRate);
}

} // namespace Signalry

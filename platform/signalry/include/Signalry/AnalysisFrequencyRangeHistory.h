#pragma once

#include <Signalry/signalry_export.h>

#include <Patterns/NotCopyable.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Signalry {

// Which frequency ranges were in force when. A writer opens a sample at a time and adds the ranges
// of that sample; a reader asks what was in force at a time of its own clock, which runs the delay
// behind the writer's (the time sound takes from the loudspeaker back to the microphone).
//
// The history keeps the latest samples and ranges that fit in capacities fixed at construction and
// allocated then, so the audio thread records without allocating; older entries are overwritten.
// All operations may be called from any thread.
class SIGNALRY_EXPORT AnalysisFrequencyRangeHistory : private Patterns::NotCopyable
{
public:
    struct FrequencyRange
    {
        int age = 0; // time steps since the range appeared
        int idle = 0; // time steps since it was last confirmed
        float low = 0.0f; // Hz
        float high = 0.0f; // Hz

        bool operator==(const FrequencyRange&) const = default;
    };

    static constexpr int defaultSampleCapacity = 1024;
    static constexpr int defaultRangeCapacity = 16384;

    AnalysisFrequencyRangeHistory();
    // Capacities below 1 are taken as 1.
    AnalysisFrequencyRangeHistory(int sampleCapacity, int rangeCapacity);
    ~AnalysisFrequencyRangeHistory();

    // Opens the sample of this time; the ranges added next belong to it.
    void toNextSample(double time);
    // Adds a range to the open sample. Before the first sample there is nothing to add it to, and
    // a sample keeps at most the range capacity: such ranges are dropped.
    void addFrequencyRange(const FrequencyRange& range);

    void setDelay(float seconds) { m_delay.store(seconds, std::memory_order_relaxed); }
    float delay() const { return m_delay.load(std::memory_order_relaxed); }

    // The ranges of the latest sample at or before time − delay(); empty when there is none, or
    // when that sample has been overwritten.
    std::vector<FrequencyRange> rangesAt(double time) const;
    // The samples still held whole.
    int sampleCount() const;

private:
    struct Sample
    {
        double time = 0.0;
        std::uint64_t firstRange = 0; // counted over all ranges ever added
        int rangeCount = 0;
    };

    bool isWhole(const Sample& sample) const;

    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
    std::vector<FrequencyRange> m_ranges;
    std::uint64_t m_samplesAdded = 0;
    std::uint64_t m_rangesAdded = 0;
    std::atomic<float> m_delay{0.0f};
};

} // namespace Signalry

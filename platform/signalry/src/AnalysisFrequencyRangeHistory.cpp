/*
 * Keeps the frequency ranges of successive analysis times in two rings under one mutex: one of
 * samples, each with a time and the place of its ranges, and one of the ranges themselves. A
 * writer opens a sample with toNextSample() and then adds its ranges, while rangesAt() walks back
 * from the newest sample to the one for a time. The running counts only grow and are reduced
 * modulo the ring size on access.
 */
#include <Signalry/AnalysisFrequencyRangeHistory.h>

#include <algorithm>

namespace Signalry {

AnalysisFrequencyRangeHistory::AnalysisFrequencyRangeHistory()
    : AnalysisFrequencyRangeHistory(defaultSampleCapacity, defaultRangeCapacity)
{ }

AnalysisFrequencyRangeHistory::AnalysisFrequencyRangeHistory(int sampleCapacity, int rangeCapacity)
    : m_samples(size_t(std::max(sampleCapacity, 1)))
    , m_ranges(size_t(std::max(rangeCapacity, 1)))
{ }

AnalysisFrequencyRangeHistory::~AnalysisFrequencyRangeHistory() = default;

void AnalysisFrequencyRangeHistory::toNextSample(double time)
{
    std::lock_guard lock(m_mutex);
    Sample& sample = m_samples[m_samplesAdded % m_samples.size()];
    sample.time = time;
    sample.firstRange = m_rangesAdded;
    sample.rangeCount = 0;
    ++m_samplesAdded;
}

void AnalysisFrequencyRangeHistory::addFrequencyRange(const FrequencyRange& range)
{
    std::lock_guard lock(m_mutex);
    // Before the first toNextSample() there is no sample to own a range, so it is dropped.
    if (m_samplesAdded == 0)
        return;
    Sample& open = m_samples[(m_samplesAdded - 1) % m_samples.size()];
    // One sample wrapping over its own first ranges would lose them all.
    if (size_t(open.rangeCount) >= m_ranges.size())
        return;
    m_ranges[m_rangesAdded % m_ranges.size()] = range;
    ++m_rangesAdded;
    ++open.rangeCount;
}

bool AnalysisFrequencyRangeHistory::isWhole(const Sample& sample) const
{
    // Ranges are overwritten in the order they were added. With 8 slots and firstRange 5, the
    // sample is whole until m_rangesAdded passes 13, when slot 5 is reused.
    return m_rangesAdded - sample.firstRange <= m_ranges.size();
}

std::vector<AnalysisFrequencyRangeHistory::FrequencyRange> AnalysisFrequencyRangeHistory::rangesAt(double time) const
{
    const double sampleTime = time - double(delay());
    std::lock_guard lock(m_mutex);
    const std::uint64_t held = std::min<std::uint64_t>(m_samplesAdded, m_samples.size());
    for (std::uint64_t back = 1; back <= held; ++back) {
        const Sample& sample = m_samples[(m_samplesAdded - back) % m_samples.size()];
        // The newest sample not later than the time wins, which relies on times that do not fall
        // from sample to sample.
        if (sample.time > sampleTime)
            continue;
        std::vector<FrequencyRange> ranges;
        // A sample that lost ranges gives an empty list, not a partial one or that of an older
        // sample.
        if (!isWhole(sample))
            return ranges;
        ranges.reserve(size_t(sample.rangeCount));
        for (int i = 0; i < sample.rangeCount; ++i)
            ranges.push_back(m_ranges[(sample.firstRange + std::uint64_t(i)) % m_ranges.size()]);
        return ranges;
    }
    return {};
}

int AnalysisFrequencyRangeHistory::sampleCount() const
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t held = std::min<std::uint64_t>(m_samplesAdded, m_samples.size());
    int whole = 0;
    for (std::uint64_t back = 1; back <= held; ++back)
        whole += isWhole(m_samples[(m_samplesAdded - back) % m_samples.size()]) ? 1 : 0;
    return whole;
}

} // namespace Signalry

/*
 * Keeps the recent click delays, their median and the listeners told of each measurement. A
 * detector built on this class passes each delay to reportDelay, which drops implausible ones,
 * updates the median and then calls the listeners. prepare comes first, as it sets the rate and
 * clears earlier results.
 */
#include <Hearken/ClickDetector.h>

#include <algorithm>
#include <cmath>

namespace Hearken {

ClickDetector::ClickDetector() = default;

ClickDetector::~ClickDetector() = default;

std::int64_t ClickDetector::addListener(Listener listener)
{
    return m_listeners.add(std::move(listener));
}

bool ClickDetector::removeListener(std::int64_t id)
{
    return m_listeners.remove(id);
}

// An invalid rate leaves the previous one in place. The median count is at least 1, which keeps
// the modulo in reportDelay defined.
void ClickDetector::prepare(float sampleRate, int medianCount)
{
    if (std::isfinite(sampleRate) && sampleRate > 0.0f)
        m_sampleRate = sampleRate;
    m_medianCount = std::clamp(medianCount, 1, maxMedianCount);
    m_recent.fill(0.0f);
    m_filtered.store(0.0f, std::memory_order_release);
    m_count.store(0, std::memory_order_release);
}

float ClickDetector::filteredClickDelaySeconds() const
{
    return filteredClickDelaySamples() / m_sampleRate;
}

void ClickDetector::reportDelay(float delaySamples)
{
    if (!std::isfinite(delaySamples) || delaySamples < 0.0f || delaySamples > maxDelaySeconds * m_sampleRate)
        return;
    const int count = m_count.load(std::memory_order_relaxed) + 1;
    m_recent[size_t((count - 1) % m_medianCount)] = delaySamples;
    // Until enough delays have arrived the filtered value stays 0. With a count of 3, delays of
    // 3500, 3900 and 3528 give 3528, so one outlier does not move it.
    if (count >= m_medianCount) {
        const auto first = m_sorted.begin();
        const auto last = first + m_medianCount;
        std::copy_n(m_recent.begin(), m_medianCount, first);
        std::sort(first, last);
        const int middle = m_medianCount / 2;
        const float median = m_medianCount % 2 == 1 ? m_sorted[size_t(middle)]
                                                     : 0.5f * (m_sorted[size_t(middle - 1)] + m_sorted[size_t(middle)]);
        m_filtered.store(median, std::memory_order_release);
    }
    // Stored after the median, so a thread that acquires this count also sees that median.
    m_count.store(count, std::memory_order_release);

    ClickDelayEstimate estimate;
    estimate.delaySamples = delaySamples;
    estimate.filteredDelaySamples = filteredClickDelaySamples();
    estimate.measuredDelayCount = count;
    m_listeners.forEach([&estimate](const Listener& listener) {
        if (listener)
            listener(estimate);
    });
}

} // namespace Hearken

/*
 * Keeps a sliding window of pitch estimates, oldest first, pruned on each insertion against the
 * currentTime and duration set beforehand.
 */
#include <Hearken/PitchHistoryMonophonic.h>

namespace Hearken {

namespace {

const PitchEstimate& unvoiced()
{
    // Static, so the accessors can return a reference to it when no estimate exists.
    static const PitchEstimate none;
    return none;
}

} // namespace

PitchHistoryMonophonic::PitchHistoryMonophonic(QObject* parent)
    : QObject(parent)
{
}

void PitchHistoryMonophonic::addEstimate(const PitchEstimate& estimate)
{
    PitchEstimate stamped = estimate;
    stamped.timeStamp = currentTime;
    m_estimates.push_back(stamped);
    const Basalt::TimeStamp oldest = currentTime - Basalt::TimeStamp::fromSecondsD(std::max(0.0, duration));
    // The comparison is strict, so an estimate stamped exactly at the cutoff stays.
    while (m_estimates.size() > 1 && m_estimates.front().timeStamp < oldest)
        m_estimates.pop_front();
    emit estimateAdded();
}

const PitchEstimate& PitchHistoryMonophonic::back() const
{
    return m_estimates.empty() ? unvoiced() : m_estimates.back();
}

const PitchEstimate& PitchHistoryMonophonic::get(size_t i) const
{
    return i < m_estimates.size() ? m_estimates[i] : unvoiced();
}

} // namespace Hearken

#pragma once

#include <Hearken/PitchEstimate.h>
#include <Hearken/hearken_export.h>

// moc cannot parse the standard <compare> the time stamp pulls in, and needs none of it.
#ifndef Q_MOC_RUN
#include <Basalt/TimeStamp.h>
#endif

#include <QObject>

#include <deque>

namespace Hearken {

// The recent estimates of one pitch detector, oldest first, for the tuner's displays. GUI thread
// only: the owner sets currentTime, then calls addEstimate(), which stamps the estimate, drops what
// is older than duration seconds and emits estimateAdded().
class HEARKEN_EXPORT PitchHistoryMonophonic : public QObject
{
    Q_OBJECT

public:
    using const_iterator = std::deque<PitchEstimate>::const_iterator;

    explicit PitchHistoryMonophonic(QObject* parent = nullptr);

    void addEstimate(const PitchEstimate& estimate);

    // The newest estimate; an unvoiced one (frequency 0) when the history is empty.
    const PitchEstimate& back() const;
    // Estimate i, oldest first; an unvoiced one for an index not below size().
    const PitchEstimate& get(size_t i) const;
    const_iterator begin() const { return m_estimates.begin(); }
    const_iterator end() const { return m_estimates.end(); }
    bool isEmpty() const { return m_estimates.empty(); }
    size_t size() const { return m_estimates.size(); }
    void clear() { m_estimates.clear(); }

    // The time of the estimate about to be added.
    Basalt::TimeStamp currentTime;
    // Seconds of estimates kept.
    double duration = 10.0;

signals:
    void estimateAdded();

private:
    std::deque<PitchEstimate> m_estimates;
};

} // namespace Hearken

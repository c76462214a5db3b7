#include <Hearken/FFTPeakHistory.h>

namespace Hearken {

FFTPeakHistory::FFTPeakHistory(QObject* parent)
    : QObject(parent)
{
}

FFTPeakHistory::~FFTPeakHistory() = default;

int FFTPeakHistory::append(FFTPeakSample sample)
{
    // One appender at a time keeps the index given equal to the index taken.
    static std::mutex appendMutex;
    std::lock_guard lock(appendMutex);
    sample.index = m_samples.size();
    const int index = m_samples.append(std::make_shared<const FFTPeakSample>(std::move(sample)));
    if (index >= 0)
        emit sampleAdded();
    return index;
}

void FFTPeakHistory::setColumnLabels(const QStringList& labels)
{
    std::lock_guard lock(m_labelsMutex);
    m_columnLabels = labels;
}

QStringList FFTPeakHistory::columnLabels() const
{
    std::lock_guard lock(m_labelsMutex);
    return m_columnLabels;
}

} // namespace Hearken

#pragma once

#include <Hearken/FFTPeakSample.h>
#include <Hearken/hearken_export.h>

#include <Signalry/AppendOnlyList.h>

#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>

namespace Hearken {

// The pitch detector's findings for every sample of an FFT history, at the same indexes:
// append-only, so views on the GUI thread read a consistent prefix while another thread appends.
// The pitch detector fills it (PitchDetector::fillPeakHistory); sampleAdded() is emitted from the
// appending thread.
class HEARKEN_EXPORT FFTPeakHistory : public QObject
{
    Q_OBJECT

public:
    explicit FFTPeakHistory(QObject* parent = nullptr);
    ~FFTPeakHistory() override;

    // The index the sample gets (the count so far, whatever the sample's own index said), or -1
    // when the history is full.
    int append(FFTPeakSample sample);

    int sampleCount() const { return m_samples.size(); }
    // Empty for an index without a sample.
    std::shared_ptr<const FFTPeakSample> sample(int index) const { return m_samples.at(index); }

    void setColumnLabels(const QStringList& labels);
    QStringList columnLabels() const;

signals:
    void sampleAdded();

private:
    Signalry::AppendOnlyList<FFTPeakSample> m_samples;
    mutable std::mutex m_labelsMutex;
    QStringList m_columnLabels;
};

} // namespace Hearken

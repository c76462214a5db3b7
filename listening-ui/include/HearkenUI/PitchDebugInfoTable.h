#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QTableWidget>

#include <memory>

namespace Hearken {
class FFTPeakHistory;
}

namespace HearkenUI {

// The pitch detector's debug rows for one FFT sample, sorted by the second column, largest first.
class HEARKENUI_EXPORT PitchDebugInfoTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit PitchDebugInfoTable(QWidget* parent = nullptr);
    ~PitchDebugInfoTable() override;

    // Kept for the next selection; the table is not refreshed.
    void setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory);

public slots:
    void pointSelected(int sampleIndex, int bin);

private:
    std::shared_ptr<Hearken::FFTPeakHistory> m_peakHistory;
};

} // namespace HearkenUI

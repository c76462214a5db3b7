/*
 * Fills a table with the debug rows of one sample of the peak history each time a point is
 * selected, sorted by the second column with the largest values first.
 */
#include <HearkenUI/PitchDebugInfoTable.h>

#include <Hearken/FFTPeakHistory.h>

#include <algorithm>

namespace HearkenUI {

PitchDebugInfoTable::PitchDebugInfoTable(QWidget* parent)
    : QTableWidget(parent)
{
}

PitchDebugInfoTable::~PitchDebugInfoTable() = default;

void PitchDebugInfoTable::setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory)
{
    m_peakHistory = std::move(peakHistory);
}

void PitchDebugInfoTable::pointSelected(int sampleIndex, int)
{
    if (!m_peakHistory)
        return;
    // Removes the header labels along with the items, but keeps the table's dimensions.
    clear();
    // With sorting on, setItem could move a row while it is being filled and scatter its values.
    setSortingEnabled(false);
    const QStringList labels = m_peakHistory->columnLabels();
    // Header labels beyond the column count would be dropped.
    setColumnCount(std::max(columnCount(), int(labels.size())));
    setHorizontalHeaderLabels(labels);
    // As unsigned, a negative index becomes huge, so one comparison covers both ends.
    if (unsigned(sampleIndex) >= unsigned(m_peakHistory->sampleCount()))
        return;
    const auto sample = m_peakHistory->sample(sampleIndex);
    if (!sample)
        return;
    const auto& rows = sample->debugRows;
    setRowCount(int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<float>& values = rows[r];
        if (int(values.size()) > columnCount())
            setColumnCount(int(values.size()));
        for (size_t c = 0; c < values.size(); ++c) {
            auto* item = new QTableWidgetItem;
            // Stored as a number, so that 10 sorts above 9; as text it would not.
            item->setData(Qt::EditRole, values[c]);
            setItem(int(r), int(c), item);
        }
    }
    setSortingEnabled(true);
    sortByColumn(1, Qt::DescendingOrder);
}

} // namespace HearkenUI

#pragma once

#include <Widgetry/widgetry_export.h>

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace Widgetry {

// A column of row widgets, top to bottom, that takes ownership of its rows. Rows are inserted and
// deleted by index; a deleted row goes with deleteLater(), so a row may ask for its own deletion
// from inside one of its event handlers. A null widget stands for an empty row, so the column keeps
// one row per index whatever its caller hands it.
//
// For drag and drop the column tells which gap between its rows a position lies in and can mark
// that gap with a line.
class WIDGETRY_EXPORT VListWidget : public QWidget
{
public:
    explicit VListWidget(QWidget* parent = nullptr);
    ~VListWidget() override;

    void appendWidget(QWidget* widget);
    // An index below 0 or beyond the count appends.
    void addWidget(int index, QWidget* widget);
    // Nothing happens for an index outside the rows.
    void deleteWidget(int index);

    int widgetCount() const;
    // Null outside the rows.
    QWidget* widget(int index) const;

    // The row before which a drop at the position would insert: 0 above the middle of the first row,
    // the count below the middle of the last one; negative outside the column.
    int dropIndexForPosition(QPoint position) const;
    void highlightDropPosition(int index);
    void unhighLightDropPosition();
    // The gap marked now, -1 when none.
    int highlightedDropPosition() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int gapY(int index) const;

    QVBoxLayout* m_layout;
    QList<QPointer<QWidget>> m_rows;
    int m_highlight = -1;
};

} // namespace Widgetry

/*
 * Stacks widgets in a column and can mark the gap where a dropped one would go. Rows enter and
 * leave m_rows and the layout together, so that a row index serves for both. An index from
 * dropIndexForPosition can be handed to highlightDropPosition, which repaints with a line in that
 * gap. Gap i lies above row i, and the row count stands for the gap below the last row.
 */
#include <Widgetry/VListWidget.h>

#include <QPainter>
#include <QVBoxLayout>

namespace Widgetry {

VListWidget::VListWidget(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(4);
    // The stretch after the rows keeps them at the top of a tall column.
    m_layout->addStretch(1);
}

VListWidget::~VListWidget() = default;

void VListWidget::appendWidget(QWidget* widget)
{
    addWidget(-1, widget);
}

void VListWidget::addWidget(int index, QWidget* widget)
{
    if (index < 0 || index > m_rows.size())
        index = int(m_rows.size());
    if (!widget)
        widget = new QWidget;
    m_layout->insertWidget(index, widget);
    m_rows.insert(index, widget);
    widget->show();
}

void VListWidget::deleteWidget(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    QPointer<QWidget> widget = m_rows.takeAt(index);
    if (!widget)
        return;
    m_layout->removeWidget(widget);
    // Deletion waits for the event loop, so the row is hidden now rather than left on screen until
    // then.
    widget->hide();
    widget->deleteLater();
}

int VListWidget::widgetCount() const
{
    return int(m_rows.size());
}

QWidget* VListWidget::widget(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index].data() : nullptr;
}

int VListWidget::dropIndexForPosition(QPoint position) const
{
    if (!rect().contains(position))
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QWidget* row = m_rows[i];
        if (row && position.y() < row->geometry().center().y())
            return i;
    }
    return int(m_rows.size());
}

void VListWidget::highlightDropPosition(int index)
{
    if (index == m_highlight)
        return;
    m_highlight = index;
    update();
}

void VListWidget::unhighLightDropPosition()
{
    highlightDropPosition(-1);
}

int VListWidget::gapY(int index) const
{
    const int spacing = m_layout->spacing();
    // With spacing 4 and a row top at 36 the line is centred on 36 - 2 - 1 = 33, inside the gap of
    // 32 to 35.
    if (index < m_rows.size() && m_rows[index])
        return m_rows[index]->geometry().top() - spacing / 2 - 1;
    if (index > 0 && m_rows[index - 1])
        return m_rows[index - 1]->geometry().bottom() + spacing / 2 + 1;
    return m_layout->contentsMargins().top();
}

void VListWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The highlight may be left over from a longer list.
    if (m_highlight < 0 || m_highlight > m_rows.size())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    const int y = gapY(m_highlight);
    painter.drawLine(2, y, width() - 3, y);
}

} // namespace Widgetry

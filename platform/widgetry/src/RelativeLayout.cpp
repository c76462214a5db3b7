/*
 * Places widgets in rectangles given as shares of the layout's area, so the arrangement scales
 * with its parent. The entries hold the shares and limits, and both setGeometry() and placement()
 * run them through place(), so a placement asked for in advance matches the real one for the same
 * area. The layout owns its items but not the widgets in them.
 */
#include <Widgetry/RelativeLayout.h>

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Widgetry {

RelativeLayout::RelativeLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

RelativeLayout::~RelativeLayout()
{
    for (Entry& entry : m_entries)
        delete entry.item;
}

void RelativeLayout::addWidget(
    QWidget* widget, const QRectF& relative, float aspectRatio, float maximumWidthPx, float maximumHeightPx)
{
    if (!widget)
        return;
    // A widget added again loses its old entry first, so it is not placed twice.
    clearWidget(widget);
    addChildWidget(widget);
    m_entries.push_back({new QWidgetItem(widget), relative, aspectRatio, maximumWidthPx, maximumHeightPx});
    invalidate();
}

void RelativeLayout::clearWidget(QWidget* widget)
{
    auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [widget](const Entry& entry) { return entry.item->widget() == widget; });
    if (found == m_entries.end())
        return;
    // Only the item goes; the widget stays a child of its parent, with the geometry it had.
    delete found->item;
    m_entries.erase(found);
    invalidate();
}

QRect RelativeLayout::placement(const QWidget* widget, const QRect& area) const
{
    for (const Entry& entry : m_entries) {
        if (entry.item->widget() == widget)
            return place(entry, area);
    }
    // An empty rectangle stands for a widget that is not in the layout.
    return {};
}

void RelativeLayout::addItem(QLayoutItem* item)
{
    // An item from the general QLayout interface brings no shares, so it gets the whole area.
    m_entries.push_back({item, QRectF(0, 0, 1, 1)});
}

int RelativeLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QLayoutItem* RelativeLayout::itemAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].item;
}

QLayoutItem* RelativeLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_entries[static_cast<size_t>(index)].item;
    // The entry goes without deleting its item, which now belongs to the caller.
    m_entries.erase(m_entries.begin() + index);
    return item;
}

// In an area of 800 by 600 at the origin, the shares (0.5, 0, 0.5, 1) give a box of 400 by 600. An
// aspect ratio of 2 fits 400 by 200 into it, and a maximum width of 300 makes that 300 by 150.
// Centred on the box's middle at (600, 300), it starts at (450, 225).
QRect RelativeLayout::place(const Entry& entry, const QRect& area)
{
    QRectF box(area.x() + entry.relative.x() * area.width(), area.y() + entry.relative.y() * area.height(),
        entry.relative.width() * area.width(), entry.relative.height() * area.height());
    QSizeF size = box.size();
    if (entry.aspectRatio > 0.0f && size.height() > 0.0)
        size = QSizeF(entry.aspectRatio, 1.0).scaled(size, Qt::KeepAspectRatio);
    // With an aspect ratio a limit scales both sides, without one it cuts only its own side. The
    // limits only ever shrink, so the height limit cannot undo the width limit.
    if (entry.maximumWidthPx > 0.0f && size.width() > entry.maximumWidthPx)
        size = entry.aspectRatio > 0.0f ? size * (entry.maximumWidthPx / size.width())
                                        : QSizeF(entry.maximumWidthPx, size.height());
    if (entry.maximumHeightPx > 0.0f && size.height() > entry.maximumHeightPx)
        size = entry.aspectRatio > 0.0f ? size * (entry.maximumHeightPx / size.height())
                                        : QSizeF(size.width(), entry.maximumHeightPx);
    QRectF placed(QPointF(), size);
    placed.moveCenter(box.center());
    return QRect(static_cast<int>(std::lround(placed.x())), static_cast<int>(std::lround(placed.y())),
        static_cast<int>(std::lround(placed.width())), static_cast<int>(std::lround(placed.height())));
}

void RelativeLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    // Widgets get their rectangle as it is: their size policies would otherwise shrink them to their
    // size hints (a button's fixed height).
    for (const Entry& entry : m_entries) {
        if (QWidget* widget = entry.item->widget())
            widget->setGeometry(place(entry, area));
        else
            entry.item->setGeometry(place(entry, area));
    }
}

QSize RelativeLayout::sizeHint() const
{
    return QSize(400, 300);
}

QSize RelativeLayout::minimumSize() const
{
    // The widgets' own minimum sizes have no say, so the layout lets its parent shrink freely.
    return QSize(0, 0);
}

} // namespace Widgetry

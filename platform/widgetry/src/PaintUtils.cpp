/*
 * Draws text to the left of, below or above a point. The three drawing functions measure the text
 * with sizedText(), build a box of just that extent against the point, and restore the painter so
 * that the font does not stay behind. In contrast, setFontSizePixels() leaves its font in the
 * painter.
 */
#include <Widgetry/PaintUtils.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace Widgetry {

namespace {

// Sets the font size for the text and gives the text's extent in it.
QSizeF sizedText(QPainter& painter, const QString& text, float size)
{
    // A size of 0 or below keeps the painter's font. Fractions are cut, so 12.9 gives 12.
    if (size > 0.0f) {
        QFont font = painter.font();
        font.setPixelSize(int(size));
        painter.setFont(font);
    }
    const QFontMetricsF metrics(painter.font());
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

} // namespace

void PaintUtils::drawTextLeftOfPoint(QPainter& painter, QPointF point, const QString& text, float size)
{
    painter.save();
    const QSizeF extent = sizedText(painter, text, size);
    // Text of 40 by 10 at the point (100, 50) fills x from 60 to 100 and y from 45 to 55.
    const QRectF box(point.x() - extent.width(), point.y() - extent.height() / 2, extent.width(), extent.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    painter.restore();
}

void PaintUtils::drawTextBelowPoint(QPainter& painter, QPointF point, const QString& text, float size)
{
    painter.save();
    const QSizeF extent = sizedText(painter, text, size);
    const QRectF box(point.x() - extent.width() / 2, point.y(), extent.width(), extent.height());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    painter.restore();
}

void PaintUtils::drawTextAbovePoint(QPainter& painter, QPointF point, const QString& text, float size)
{
    painter.save();
    const QSizeF extent = sizedText(painter, text, size);
    // A little air between the text and what it names, which usually runs through the point.
    const double gap = 0.1 * extent.height();
    // The same text above the same point has a gap of 1 and fills y from 39 to 49.
    const QRectF box(point.x() - extent.width() / 2, point.y() - gap - extent.height(), extent.width(), extent.height());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
    painter.restore();
}

void PaintUtils::setFontSizePixels(QPainter& painter, float size)
{
    QFont font = painter.font();
    // QFont takes only pixel sizes above zero.
    font.setPixelSize(std::max(1, int(size)));
    painter.setFont(font);
}

} // namespace Widgetry

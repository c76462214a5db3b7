#include <Widgetry/PaintUtils.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Widgetry {

namespace {

// Sets the font size for the text and gives the text's extent in it.
QSizeF sizedText(QPainter& painter, const QString& text, float size)
{
    if (size > 0.0f) {
        QFont font = painter.font();
        font.setPixelSize(int(size));
        painter.setFont(font);
    }
    const QFontMetricsF metrics(painter.font());
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

float fontPixels(const QPainter& painter)
{
    const int pixels = painter.font().pixelSize();
    return pixels > 0 ? float(pixels) : float(QFontMetricsF(painter.font()).height());
}

void drawLinearMarks(QPainter& painter, const QRectF& rect, float bandHeight, QColor lineColor, QColor textColor,
    const std::function<float(float)>& toX, const QString& unit, double lowest)
{
    if (!toX || rect.width() <= 0.0)
        return;
    const double x0 = toX(0.0f);
    const double slope = double(toX(1.0f)) - x0;
    if (!std::isfinite(x0) || !std::isfinite(slope) || slope <= 0.0)
        return;
    const double first = std::max(lowest, (rect.left() - x0) / slope);
    const double last = (rect.right() - x0) / slope;
    const double step = PaintUtils::markStep(1.0 / slope, 4.0 * fontPixels(painter));
    if (step <= 0.0)
        return;
    const double bandTop = rect.bottom() - bandHeight;
    painter.save();
    for (double k = std::ceil(first / step); k * step <= last; k += 1.0) {
        const double value = k * step;
        const double x = x0 + value * slope;
        painter.setPen(lineColor);
        painter.drawLine(QPointF(x, rect.top()), QPointF(x, bandTop));
        painter.setPen(textColor);
        const QString text = QString::number(value, 'g', 6) + unit;
        // A label cut by the rectangle's edge reads as another number: leave it out.
        const double half = painter.fontMetrics().horizontalAdvance(text) / 2.0;
        if (x - half >= rect.left() && x + half <= rect.right())
            painter.drawText(QRectF(x - 100.0, bandTop, 200.0, bandHeight), Qt::AlignCenter, text);
    }
    painter.restore();
}

} // namespace

double PaintUtils::markStep(double unitsPerPixel, double minimumPixels)
{
    if (!(unitsPerPixel > 0.0) || !std::isfinite(unitsPerPixel) || !(minimumPixels > 0.0))
        return 0.0;
    const double least = unitsPerPixel * minimumPixels;
    double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (int round = 0; round < 3; ++round, decade *= 10.0) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (factor * decade >= least * (1.0 - 1e-9))
                return factor * decade;
        }
    }
    return 0.0;
}

void PaintUtils::drawTimeMarks(QPainter& painter, const QRectF& rect, float bandHeight, QColor lineColor,
    QColor textColor, const std::function<float(float)>& secondsToX)
{
    drawLinearMarks(painter, rect, bandHeight, lineColor, textColor, secondsToX, QStringLiteral(" s"), 0.0);
}

void PaintUtils::drawFrequencyMarks(QPainter& painter, const QRectF& rect, float bandHeight, QColor lineColor,
    QColor textColor, const std::function<float(float)>& frequencyToX)
{
    drawLinearMarks(painter, rect, bandHeight, lineColor, textColor, frequencyToX, QStringLiteral(" Hz"), 0.0);
}

void PaintUtils::drawTextLeftOfPoint(QPainter& painter, QPointF point, const QString& text, float size)
{
    painter.save();
    const QSizeF extent = sizedText(painter, text, size);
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
    const QRectF box(point.x() - extent.width() / 2, point.y() - gap - extent.height(), extent.width(), extent.height());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
    painter.restore();
}

void PaintUtils::setFontSizePixels(QPainter& painter, float size)
{
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(size)));
    painter.setFont(font);
}

} // namespace Widgetry

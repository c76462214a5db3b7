/*
 * Draws a pixmap into a rectangle, either resampled on each call or from a scaled copy the caller
 * keeps. The cached way returns false, with nothing drawn, when it does not apply, and leaves the
 * drawing to the caller.
 */
#include <Playfield/Painter.h>

#include <cmath>

namespace Playfield {

void Painter::drawPixmap2(QPainter& painter, const QRectF& target, const QPixmap& pixmap)
{
    if (pixmap.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

QSize Painter::devicePixelSize(const QPainter& painter, const QSizeF& size)
{
    // Rounded up to whole pixels: 101 by 50 under a scale of 1.5 maps to 151.5 by 75 and gives 152
    // by 75.
    const QRectF mapped = painter.transform().mapRect(QRectF(QPointF(), size));
    return QSize(static_cast<int>(std::ceil(mapped.width())), static_cast<int>(std::ceil(mapped.height())));
}

bool Painter::drawScaledOnce(
    QPainter& painter, const QRectF& target, const QPixmap& pixmap, ScaledCopy& cache, qint64 budgetBytes)
{
    // The copy is drawn with the transform reset, which would lose a rotation.
    if (pixmap.isNull() || target.isEmpty() || painter.transform().isRotating())
        return false;
    const QSize wanted = devicePixelSize(painter, target.size());
    // Four bytes per pixel, multiplied in 64 bits so that large sizes do not overflow.
    if (wanted.isEmpty() || qint64(wanted.width()) * wanted.height() * 4 > budgetBytes)
        return false;
    if (!cache.matches(pixmap, wanted)) {
        cache.pixmap = pixmap.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cache.sourceKey = pixmap.cacheKey();
        cache.size = wanted;
    }
    // Draw the copy pixel for pixel at the rectangle's device position.
    const QPointF corner = painter.transform().map(target.topLeft());
    painter.save();
    painter.resetTransform();
    painter.drawPixmap(QPointF(std::round(corner.x()), std::round(corner.y())), cache.pixmap);
    painter.restore();
    return true;
}

} // namespace Playfield

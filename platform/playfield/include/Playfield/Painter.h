#pragma once

#include <Playfield/ScaledCopy.h>
#include <Playfield/playfield_export.h>

#include <QPainter>
#include <QPixmap>
#include <QRectF>

namespace Playfield {

// Drawing helpers of the render objects.
class PLAYFIELD_EXPORT Painter
{
public:
    // The whole picture into the rectangle, smoothly scaled.
    static void drawPixmap2(QPainter& painter, const QRectF& target, const QPixmap& pixmap);
    // The rectangle's size in device pixels under the painter's transform.
    static QSize devicePixelSize(const QPainter& painter, const QSizeF& size);
    // Draws a copy scaled once to the device size of the rectangle, kept in the cache; false (nothing
    // drawn) when the copy would take more than the budget of bytes, or the painter's transform turns.
    [[nodiscard]] static bool drawScaledOnce(
        QPainter& painter, const QRectF& target, const QPixmap& pixmap, ScaledCopy& cache, qint64 budgetBytes);
};

} // namespace Playfield

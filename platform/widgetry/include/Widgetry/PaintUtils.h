#pragma once

#include <Widgetry/widgetry_export.h>

#include <QPointF>
#include <QString>

class QPainter;

namespace Widgetry {

// Text placed against a point, for axis labels. The size is a pixel size for the painter's font; 0
// or less keeps the painter's font as it is (a font given in points has pixel size -1).
class WIDGETRY_EXPORT PaintUtils
{
public:
    PaintUtils() = delete;

    // Right-aligned so that the text ends at the point, centred on it vertically.
    static void drawTextLeftOfPoint(QPainter& painter, QPointF point, const QString& text, float size);
    // Centred on the point horizontally, its top at the point.
    static void drawTextBelowPoint(QPainter& painter, QPointF point, const QString& text, float size);
    // Centred on the point horizontally, its bottom just above the point.
    static void drawTextAbovePoint(QPainter& painter, QPointF point, const QString& text, float size);
    // Gives the painter's font the pixel size (at least 1).
    static void setFontSizePixels(QPainter& painter, float size);
};

} // namespace Widgetry

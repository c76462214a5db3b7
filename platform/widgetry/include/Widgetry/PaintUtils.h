#pragma once

#include <Widgetry/widgetry_export.h>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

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

    // Axis marks along x for a linear mapping (seconds or hertz to x): the visible range is found by
    // inverting the mapping at the rectangle's edges, the step is 1, 2 or 5 times a power of ten with
    // labels at least four font sizes apart. Labels go into the band at the rectangle's bottom, grid
    // lines above it; marks start at 0 (no negative times or frequencies) and a label that the
    // rectangle would cut is left out. A mapping that does not grow with its argument draws nothing.
    static void drawTimeMarks(QPainter& painter, const QRectF& rect, float bandHeight, QColor lineColor,
        QColor textColor, const std::function<float(float)>& secondsToX);
    static void drawFrequencyMarks(QPainter& painter, const QRectF& rect, float bandHeight, QColor lineColor,
        QColor textColor, const std::function<float(float)>& frequencyToX);
    // The step the marks use for units per pixel and a minimum label distance in pixels; 0 when none fits.
    static double markStep(double unitsPerPixel, double minimumPixels);
};

} // namespace Widgetry

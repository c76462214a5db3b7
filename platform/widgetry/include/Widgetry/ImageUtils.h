#pragma once

#include <Widgetry/widgetry_export.h>

#include <QColor>
#include <QImage>

namespace Widgetry {

class WIDGETRY_EXPORT ImageUtils
{
public:
    ImageUtils() = delete;

    // Paints every pixel in the colour, keeping the pixel's alpha (scaled by the colour's own).
    // The image becomes premultiplied ARGB32; a null image stays null.
    static void recolor(QImage& image, const QColor& color);
};

} // namespace Widgetry

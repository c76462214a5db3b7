/*
 * Fills an image with one colour but keeps its shape, as each pixel keeps only its alpha, scaled
 * by the colour's.
 */
#include <Widgetry/ImageUtils.h>

namespace Widgetry {

void ImageUtils::recolor(QImage& image, const QColor& color)
{
    if (image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int colorAlpha = color.alpha();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Half-transparent on both sides multiplies: 128 * 128 / 255 gives 64.
            const int alpha = qAlpha(line[x]) * colorAlpha / 255;
            line[x] = qRgba(color.red(), color.green(), color.blue(), alpha);
        }
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace Widgetry

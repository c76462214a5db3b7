#pragma once

#include <QImage>

// Pixel checks of the views' pictures, which draw on black.
inline bool lit(const QImage& image, int x, int y)
{
    return (image.pixel(x, y) & 0xffffff) != 0;
}

inline bool allBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (lit(image, x, y))
                return false;
    return true;
}

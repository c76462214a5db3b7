#pragma once

#include <Playfield/playfield_export.h>

#include <QPixmap>
#include <QSize>

namespace Playfield {

// A picture scaled once to the size it is drawn at, so a large background is not scaled every frame.
struct PLAYFIELD_EXPORT ScaledCopy
{
    QPixmap pixmap;
    qint64 sourceKey = 0;
    QSize size;

    bool matches(const QPixmap& source, QSize wanted) const
    {
        return !pixmap.isNull() && sourceKey == source.cacheKey() && size == wanted;
    }
};

} // namespace Playfield

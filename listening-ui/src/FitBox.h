#pragma once

#include <QRectF>

namespace HearkenUI {

// The largest rectangle of the aspect ratio (width : height) centred in a widget of the size.
inline QRectF fitBox(float width, float height, float ratio)
{
    if (height > 0.0f && width / height > ratio)
        return QRectF(width / 2 - height * ratio / 2, 0, height * ratio, height);
    return QRectF(0, height / 2 - (width / ratio) / 2, width, width / ratio);
}

} // namespace HearkenUI

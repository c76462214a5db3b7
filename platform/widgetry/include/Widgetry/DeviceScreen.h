#pragma once

#include <Widgetry/widgetry_export.h>

#include <QString>

namespace Widgetry {

// The screen of a device the program can pretend to run on: its size in logical pixels, the factor
// to the physical pixels, its diagonal and which way it is held by default.
struct WIDGETRY_EXPORT DeviceScreen
{
    QString name;
    int width = 0;
    int height = 0;
    float scaleFactor = 1.0f;
    float diagonalInches = 0.0f;
    // Set: the device is held landscape by default.
    bool landscape = true;
    // The body text size the device's readers are used to, in logical pixels.
    float bodyTextPx = 16.0f;

    bool isValid() const { return width > 0 && height > 0; }
    // Turns the record so that the longer side is the width (landscape) or the height (portrait).
    DeviceScreen& makeLandscape();
    DeviceScreen& makePortrait();
};

} // namespace Widgetry

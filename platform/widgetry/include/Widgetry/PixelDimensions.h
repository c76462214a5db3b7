#pragma once

#include <Widgetry/DeviceScreen.h>
#include <Widgetry/widgetry_export.h>

#include <QString>

#include <vector>

namespace Widgetry {

// Sizes of text and controls in pixels for the screen the program runs on, or for the device screen
// it emulates. On the offscreen platform the sizes do not depend on the machine, so pictures taken
// in tests look alike everywhere.
class WIDGETRY_EXPORT PixelDimensions
{
public:
    static float bodyTextFontSizePx();
    static float bodyTextFontSizePt();
    static float bodyTextHalfFontSizePx();

    // The known device screens, a few generic phones, tablets and desktops.
    static const std::vector<DeviceScreen>& devices();
    // The record of the named device; an invalid record for an unknown name.
    static DeviceScreen deviceScreen(const QString& name);
    // Sizes follow the device from now on; false (traced) for an unknown name, which changes nothing.
    [[nodiscard]] static bool emulateDevice(const QString& name);
    // Back to the real screen.
    static void stopEmulation();
    static QString emulatedDevice();
    static void listDevicesToStdOutput();
};

} // namespace Widgetry

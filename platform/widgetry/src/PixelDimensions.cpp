/*
 * Gives text sizes that suit the screen and can act as if the program ran on one of a fixed list
 * of devices. emulateDevice() copies an entry of devices() into one shared slot. While that slot
 * is valid, bodyTextFontSizePx() answers from it, otherwise from the logical DPI of the primary
 * screen, and the point and half sizes build on that result.
 */
#include <Widgetry/PixelDimensions.h>

#include <Basalt/Trace.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Widgetry {

namespace {

constexpr float referenceDpi = 96.0f;
constexpr float referenceBodyPixels = 16.0f;

DeviceScreen& emulated()
{
    static DeviceScreen s_emulated;
    return s_emulated;
}

// Also true without an application or a screen, which logicalDpi() has to rule out before it uses
// primaryScreen().
bool offscreen()
{
    return !qGuiApp || QGuiApplication::platformName() == QLatin1String("offscreen")
        || !QGuiApplication::primaryScreen();
}

float logicalDpi()
{
    if (offscreen())
        return referenceDpi;
    const float dpi = static_cast<float>(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    return dpi > 0.0f ? dpi : referenceDpi;
}

} // namespace

DeviceScreen& DeviceScreen::makeLandscape()
{
    // Swaps only sides that lie the wrong way round, so a second call changes nothing.
    if (width < height)
        std::swap(width, height);
    landscape = true;
    return *this;
}

DeviceScreen& DeviceScreen::makePortrait()
{
    if (width > height)
        std::swap(width, height);
    landscape = false;
    return *this;
}

float PixelDimensions::bodyTextFontSizePx()
{
    if (emulated().isValid())
        return emulated().bodyTextPx;
    // At 120 DPI this gives 16 * 120 / 96 = 20 pixels. The limits of 10 and 48 apply here only; an
    // emulated device's size is returned as listed.
    const float px = referenceBodyPixels * logicalDpi() / referenceDpi;
    return std::clamp(px, 10.0f, 48.0f);
}

float PixelDimensions::bodyTextFontSizePt()
{
    // A point is 1/72 inch, so 16 pixels at 96 DPI are 12 points. The DPI stays that of the real
    // screen during emulation.
    return bodyTextFontSizePx() * 72.0f / logicalDpi();
}

float PixelDimensions::bodyTextHalfFontSizePx()
{
    return 0.5f * bodyTextFontSizePx();
}

const std::vector<DeviceScreen>& PixelDimensions::devices()
{
    // Each row holds name, width, height, scale factor, diagonal in inches, landscape flag and
    // body text pixels.
    static const std::vector<DeviceScreen> s_devices = {
        {QStringLiteral("phone-small"), 360, 640, 2.0f, 4.7f, false, 14.0f},
        {QStringLiteral("phone"), 393, 852, 3.0f, 6.1f, false, 15.0f},
        {QStringLiteral("phone-large"), 430, 932, 3.0f, 6.7f, false, 16.0f},
        {QStringLiteral("tablet"), 1024, 768, 2.0f, 9.7f, true, 17.0f},
        {QStringLiteral("tablet-large"), 1366, 1024, 2.0f, 12.9f, true, 18.0f},
        {QStringLiteral("laptop"), 1440, 900, 2.0f, 13.3f, true, 15.0f},
        {QStringLiteral("desktop-hd"), 1920, 1080, 1.0f, 24.0f, true, 16.0f},
        {QStringLiteral("desktop-4k"), 1920, 1080, 2.0f, 27.0f, true, 16.0f},
    };
    return s_devices;
}

DeviceScreen PixelDimensions::deviceScreen(const QString& name)
{
    for (const DeviceScreen& device : devices()) {
        if (device.name == name)
            return device;
    }
    return {};
}

bool PixelDimensions::emulateDevice(const QString& name)
{
    const DeviceScreen device = deviceScreen(name);
    // deviceScreen() gives a default-made screen for an unknown name. Leaving here keeps any
    // emulation already running.
    if (!device.isValid()) {
        Basalt::Trace::error("PixelDimensions::emulateDevice # Unknown device \"%s\"", name.toUtf8().constData());
        return false;
    }
    emulated() = device;
    return true;
}

void PixelDimensions::stopEmulation()
{
    emulated() = DeviceScreen();
}

QString PixelDimensions::emulatedDevice()
{
    return emulated().name;
}

void PixelDimensions::listDevicesToStdOutput()
{
    for (const DeviceScreen& device : devices()) {
        std::printf("%-14s %5d x %-5d scale %.1f  %.1f\"  %s\n", device.name.toUtf8().constData(), device.width,
            device.height, static_cast<double>(device.scaleFactor), static_cast<double>(device.diagonalInches),
            device.landscape ? "landscape" : "portrait");
    }
    std::fflush(stdout);
}

} // namespace Widgetry

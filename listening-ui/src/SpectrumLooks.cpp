/*
 * Holds the font size and color scheme that spectrum views draw with, and turns a magnitude into a
 * pixel color. toColor picks one of four static mappings by the current color type, while the
 * fixed colors for axes, graph and bins depend only on whether the patent image type is on. The
 * changing methods emit updated() after storing the new state, so a listener that reads back sees
 * the new value.
 */
#include <HearkenUI/SpectrumLooks.h>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

namespace {

float sane(float x)
{
    return x > 0.0f ? x : 0.0f; // NaN fails the comparison too
}

// sane comes first because the root of a negative number is NaN. The result saturates: 100 gives
// 160, and from about 254 upwards it stays at 255.
unsigned grey(float x)
{
    const float root = std::sqrt(sane(x)) * 16.0f;
    return unsigned(std::min(root, 255.0f));
}

} // namespace

SpectrumLooks::SpectrumLooks(QObject* parent)
    : QObject(parent)
{
}

SpectrumLooks::~SpectrumLooks() = default;

void SpectrumLooks::scaleFont(float factor)
{
    m_fontSize *= factor;
    emit updated();
}

void SpectrumLooks::setColorType(ColorType type)
{
    if (type == m_colorType)
        return;
    m_colorType = type;
    emit updated();
}

void SpectrumLooks::toNextColorType()
{
    // The modulus has to match the number of color types that toColor handles, so that the last
    // one wraps to the first.
    m_colorType = ColorType((int(m_colorType) + 1) % 4);
    emit updated();
}

QColor SpectrumLooks::axisLineColor() const
{
    return isPatentImage() ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 150);
}

QColor SpectrumLooks::axisTextBackgroundColor() const
{
    return isPatentImage() ? QColor(255, 255, 255, 255) : QColor(100, 100, 100, 150);
}

QColor SpectrumLooks::axisTextColor() const
{
    return isPatentImage() ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

QColor SpectrumLooks::graphBackgroundColor() const
{
    return isPatentImage() ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

QColor SpectrumLooks::graphLineColor() const
{
    return isPatentImage() ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

QColor SpectrumLooks::spectrumBinColor() const
{
    return isPatentImage() ? QColor(100, 100, 100) : QColor(255, 255, 0);
}

QColor SpectrumLooks::spectrumOptimizedBinColor() const
{
    return isPatentImage() ? QColor(100, 100, 100) : QColor(0, 255, 0, 150);
}

unsigned SpectrumLooks::toColor(float x) const
{
    switch (m_colorType) {
    case Grayscale:
        return toGrayscale(x);
    case PatentImage:
        return toPatentImage(x);
    case BlackAndWhite:
        return toBlackAndWhite(x);
    case RGB:
        break;
    }
    return toQRgb(x);
}

unsigned SpectrumLooks::toQRgb(float x)
{
    // Neighbouring ramps agree where they meet, so no edge shows: at 5 both give (0, 20, 255), at
    // 10 both give (0, 255, 0). In between, 7.5 has t = 0.5 and gives (0, 137, 127).
    x = sane(x);
    if (x <= 5.0f) {
        const float t = x / 5.0f;
        return qRgb(0, int(20.0f * t), int(255.0f * t));
    }
    if (x <= 10.0f) {
        const float t = (x - 5.0f) / 5.0f;
        return qRgb(0, int(20.0f * (1.0f - t) + 255.0f * t), int(255.0f * (1.0f - t)));
    }
    if (x <= 60.0f) {
        const float t = (x - 10.0f) / 50.0f;
        return qRgb(int(255.0f * t), int(255.0f * (1.0f - t)), 0);
    }
    return qRgb(255, 0, 0);
}

unsigned SpectrumLooks::toGrayscale(float x)
{
    const int g = int(grey(x));
    return qRgb(g, g, g);
}

unsigned SpectrumLooks::toPatentImage(float x)
{
    // Grayscale turned round for white paper: 0 gives white, 100 gives 255 - 160 = 95.
    const int g = 255 - int(grey(x));
    return qRgb(g, g, g);
}

unsigned SpectrumLooks::toBlackAndWhite(float x)
{
    return sane(x) > 5.0f ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

} // namespace HearkenUI

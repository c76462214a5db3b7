/*
 * Checks the colours and sizes that SpectrumLooks hands to the spectrum views, without showing a
 * widget. The static colour maps are tested as plain functions against fixed anchors; the chosen
 * type is then tested through the object, which picks both the map and the matching scheme
 * colours. The last tests cover the updated signal and the sizes derived from the font.
 */
#include <HearkenUI/SpectrumLooks.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using HearkenUI::SpectrumLooks;

namespace {

struct MapCase
{
    // A plain function pointer suffices because the maps are static members; QRgb is an unsigned
    // int, so the return types agree.
    unsigned (*map)(float);
    float x;
    QRgb expected;
};

TEST(SpectrumLooks, ColourMapsHitTheirAnchors)
{
    // Halfway points truncate: 2.5 lies midway between black at 0 and (0, 20, 255) at 5, so blue
    // is 127.5, cut to 127. Values past the last anchor keep its colour, as 61 does. The patent
    // map is the grey one inverted, 255 - 64 = 191, and black and white turns only strictly above
    // 5.
    const MapCase cases[] = {
        {&SpectrumLooks::toQRgb, 0.0f, qRgb(0, 0, 0)},
        {&SpectrumLooks::toQRgb, 2.5f, qRgb(0, 10, 127)},
        {&SpectrumLooks::toQRgb, 5.0f, qRgb(0, 20, 255)},
        {&SpectrumLooks::toQRgb, 10.0f, qRgb(0, 255, 0)},
        {&SpectrumLooks::toQRgb, 35.0f, qRgb(127, 127, 0)},
        {&SpectrumLooks::toQRgb, 60.0f, qRgb(255, 0, 0)},
        {&SpectrumLooks::toQRgb, 61.0f, qRgb(255, 0, 0)},
        {&SpectrumLooks::toGrayscale, 0.0f, qRgb(0, 0, 0)},
        {&SpectrumLooks::toGrayscale, 16.0f, qRgb(64, 64, 64)},
        {&SpectrumLooks::toGrayscale, 1000.0f, qRgb(255, 255, 255)},
        {&SpectrumLooks::toPatentImage, 0.0f, qRgb(255, 255, 255)},
        {&SpectrumLooks::toPatentImage, 16.0f, qRgb(191, 191, 191)},
        {&SpectrumLooks::toBlackAndWhite, 5.0f, qRgb(0, 0, 0)},
        {&SpectrumLooks::toBlackAndWhite, 5.01f, qRgb(255, 255, 255)},
        // Negative and NaN inputs read as silence instead of wrapping into odd colours.
        {&SpectrumLooks::toQRgb, -3.0f, qRgb(0, 0, 0)},
        {&SpectrumLooks::toQRgb, NAN, qRgb(0, 0, 0)},
        {&SpectrumLooks::toGrayscale, NAN, qRgb(0, 0, 0)},
        {&SpectrumLooks::toPatentImage, -1.0f, qRgb(255, 255, 255)},
        {&SpectrumLooks::toBlackAndWhite, NAN, qRgb(0, 0, 0)},
    };
    for (const MapCase& c : cases) {
        const unsigned colour = c.map(c.x);
        EXPECT_EQ(QColor::fromRgba(colour), QColor::fromRgba(c.expected)) << "x = " << c.x;
        EXPECT_EQ(qAlpha(colour), 255);
    }
}

TEST(SpectrumLooks, TypesChooseMapAndScheme)
{
    struct Case
    {
        SpectrumLooks::ColorType type;
        // At 16 the four types give four different colours, so a wrong map cannot pass by
        // coincidence.
        QRgb atSixteen;
        QColor graphBackground;
        QColor axisText;
        QColor bin;
    };
    const Case cases[] = {
        {SpectrumLooks::RGB, SpectrumLooks::toQRgb(16), QColor(0, 0, 0), QColor(255, 255, 255), QColor(255, 255, 0)},
        {SpectrumLooks::Grayscale, qRgb(64, 64, 64), QColor(0, 0, 0), QColor(255, 255, 255), QColor(255, 255, 0)},
        {SpectrumLooks::PatentImage, qRgb(191, 191, 191), QColor(255, 255, 255), QColor(0, 0, 0),
            QColor(100, 100, 100)},
        {SpectrumLooks::BlackAndWhite, qRgb(255, 255, 255), QColor(0, 0, 0), QColor(255, 255, 255),
            QColor(255, 255, 0)},
    };
    for (const Case& c : cases) {
        // A fresh object per case keeps one type's colours from depending on the type set before
        // it.
        SpectrumLooks looks;
        looks.setColorType(c.type);
        EXPECT_EQ(looks.toColor(16.0f), c.atSixteen) << c.type;
        EXPECT_EQ(looks.graphBackgroundColor(), c.graphBackground) << c.type;
        EXPECT_EQ(looks.axisTextColor(), c.axisText) << c.type;
        EXPECT_EQ(looks.spectrumBinColor(), c.bin) << c.type;
        EXPECT_EQ(looks.isPatentImage(), c.type == SpectrumLooks::PatentImage);
    }
    SpectrumLooks looks;
    EXPECT_EQ(looks.axisLineColor(), QColor(255, 255, 255, 150));
    EXPECT_EQ(looks.axisTextBackgroundColor(), QColor(100, 100, 100, 150));
    EXPECT_EQ(looks.spectrumOptimizedBinColor(), QColor(0, 255, 0, 150));
    // On the white patent background the axis lines turn dark, and the label background becomes
    // opaque instead of translucent.
    looks.setColorType(SpectrumLooks::PatentImage);
    EXPECT_EQ(looks.axisLineColor(), QColor(0, 0, 0, 150));
    EXPECT_EQ(looks.axisTextBackgroundColor(), QColor(255, 255, 255));
}

TEST(SpectrumLooks, ChangesAnnounceThemselves)
{
    SpectrumLooks looks;
    QSignalSpy updated(&looks, &SpectrumLooks::updated);
    // RGB is the initial type, and setting the current type again emits nothing.
    looks.setColorType(SpectrumLooks::RGB);
    EXPECT_EQ(updated.count(), 0);
    looks.setColorType(SpectrumLooks::BlackAndWhite);
    EXPECT_EQ(updated.count(), 1);
    // Black and white is the last type, so the next one wraps round to RGB.
    looks.toNextColorType();
    EXPECT_TRUE(looks.isRGB());
    EXPECT_EQ(updated.count(), 2);
    // A factor of 1 leaves the size as it is, yet the signal is still emitted.
    looks.scaleFont(1.0f);
    EXPECT_EQ(updated.count(), 3);
}

TEST(SpectrumLooks, FontSizesTheBands)
{
    SpectrumLooks looks;
    EXPECT_FLOAT_EQ(looks.fontSize(), 18.0f);
    EXPECT_EQ(looks.scrollBarThickness(), 18);
    // The factor multiplies the current size: 18 * 1.2 = 21.6. The scroll bar truncates that to 21
    // where rounding would give 22, while the unit bands keep fractions: 1.2 * 21.6 = 25.92 high
    // and 5 * 21.6 = 108 wide.
    looks.scaleFont(1.2f);
    EXPECT_FLOAT_EQ(looks.fontSize(), 21.6f);
    EXPECT_EQ(looks.scrollBarThickness(), 21);
    EXPECT_NEAR(looks.xUnitsHeight(), 25.92f, 1e-4);
    EXPECT_NEAR(looks.yUnitsWidth(), 108.0f, 1e-4);
}

} // namespace

/*
 * Checks that a slider and a spin box bound together stay in step for double and integer ranges,
 * and that text is painted on the right side of its point. The binding tests move one control and
 * read the other, then set values beyond the range to see them clamped. The text tests measure the
 * rectangle of dark pixels instead of comparing pictures, which leaves room for different fonts.
 */
#include <Widgetry/PaintUtils.h>
#include <Widgetry/SliderAndSpinboxLogic.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

using Widgetry::SliderAndSpinboxLogic;

TEST(SliderAndSpinboxLogic, DoubleRangeKeepsSliderAndSpinBoxInStep)
{
    QSlider slider(Qt::Horizontal);
    QDoubleSpinBox spin;
    SliderAndSpinboxLogic logic;
    EXPECT_EQ(logic.value(), 0.0);
    logic.init(&slider, &spin, -30.0, 0.0, -10.0);
    EXPECT_DOUBLE_EQ(logic.value(), -10.0);
    // (-10 + 30) / 30 * 1000 = 666.7 rounds to 667. That position stands for -9.99, yet the value
    // stays at -10.
    EXPECT_EQ(slider.value(), 667);

    slider.setValue(500);
    EXPECT_DOUBLE_EQ(logic.value(), -15.0);
    spin.setValue(-3.0);
    EXPECT_EQ(slider.value(), 900);
    // A value between two slider steps stays exact in the spin box.
    logic.setValueDouble(-7.25);
    EXPECT_DOUBLE_EQ(logic.value(), -7.25);
    logic.setValueDouble(12.0);
    EXPECT_DOUBLE_EQ(logic.value(), 0.0);
    EXPECT_EQ(slider.value(), 1000);
    logic.setValueDouble(-99.0);
    EXPECT_DOUBLE_EQ(logic.value(), -30.0);
}

TEST(SliderAndSpinboxLogic, StretchRangeOfSinglePrecisionEndsHoldsOne)
{
    QSlider slider(Qt::Horizontal);
    QDoubleSpinBox spin;
    SliderAndSpinboxLogic logic;
    // The ends are not exact decimals: 0.3f is about 0.300000012. The step of 0.0008 gives the
    // spin box 4 decimals, enough to hold 1.0 exactly.
    logic.init(&slider, &spin, double(0.3f), double(1.1f), 1.0);
    EXPECT_NEAR(logic.value(), 1.0, 1e-9);
    logic.setValueDouble(double(0.3f));
    EXPECT_NEAR(logic.value(), 0.3, 1e-6);
}

TEST(SliderAndSpinboxLogic, IntegerRangeUsesTheSlidersOwnPositions)
{
    QSlider slider(Qt::Horizontal);
    QSpinBox spin;
    SliderAndSpinboxLogic logic;
    logic.init(&slider, &spin, 1, 100, 20);
    EXPECT_EQ(logic.value(), 20.0);
    EXPECT_EQ(slider.value(), 20);
    slider.setValue(55);
    EXPECT_EQ(logic.value(), 55.0);
    spin.setValue(7);
    EXPECT_EQ(slider.value(), 7);
    // Both calls go past an end of 1 to 100: 0 becomes 1 and 500 becomes 100.
    logic.setValueInt(0);
    EXPECT_EQ(logic.value(), 1.0);
    logic.setValueInt(500);
    EXPECT_EQ(slider.value(), 100);
}

namespace {

// The horizontal extent of the dark pixels, or an empty rect.
QRect inkOf(const QImage& image)
{
    // A null rectangle adds nothing to a union, so the first dark pixel sets the starting extent.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QImage painted(void (*draw)(QPainter&, QPointF, const QString&, float), QPointF point, float size)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    draw(painter, point, "0.125", size);
    return image;
}

} // namespace

TEST(PaintUtils, TextLiesLeftOfOrBelowThePoint)
{
    const QRect left = inkOf(painted(&Widgetry::PaintUtils::drawTextLeftOfPoint, {100, 50}, 14));
    // An empty rectangle has its right edge at -1 and would pass the next check with nothing
    // drawn.
    ASSERT_FALSE(left.isEmpty());
    EXPECT_LE(left.right(), 100);
    EXPECT_GT(left.right(), 90);
    EXPECT_LT(left.top(), 50);
    EXPECT_GT(left.bottom(), 50);

    const QRect below = inkOf(painted(&Widgetry::PaintUtils::drawTextBelowPoint, {100, 20}, 14));
    ASSERT_FALSE(below.isEmpty());
    EXPECT_GE(below.top(), 20);
    // Ink on both sides of x = 100 shows that the text is spread around the point rather than
    // started at it.
    EXPECT_LT(below.left(), 100);
    EXPECT_GT(below.right(), 100);

    // A font given in points (pixel size -1) is used as it is.
    EXPECT_FALSE(inkOf(painted(&Widgetry::PaintUtils::drawTextBelowPoint, {100, 20}, -1)).isEmpty());
    const QRect big = inkOf(painted(&Widgetry::PaintUtils::drawTextBelowPoint, {100, 20}, 28));
    EXPECT_GT(big.height(), below.height());
}

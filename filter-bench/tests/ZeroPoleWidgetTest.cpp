/*
 * Renders the widget to an image and looks for lit pixels where the circle, axes and roots should
 * be. Expected positions are computed from the widget's size as in its painting: the centre plus a
 * root's parts times the radius. One helper tolerates a pixel of rounding around a point, the
 * other measures a marker's extent, which tells squares from circles by their corners.
 */
#include <SieveBenchUI/ZeroPoleWidget.h>

#include "PixelChecks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <cmath>

using Sieve::IIR::FilterParameters;
using SieveBenchUI::ZeroPoleWidget;

namespace {

// The box around the lit pixels within `area`.
QRect litBox(const QImage& image, const QRect& area)
{
    // Starts as a null rectangle, which united() ignores, so the first lit pixel alone forms the
    // box. With nothing lit it stays null, with a width of 0.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (lit(image, x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Looks at the 3 by 3 pixels around the rounded point, which must therefore lie at least one pixel
// inside the image.
bool litNear(const QImage& image, double x, double y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (lit(image, int(std::lround(x)) + dx, int(std::lround(y)) + dy))
                return true;
    return false;
}

} // namespace

TEST(ZeroPoleWidget, DrawsTheUnitCirclePolesAsSquaresAndZerosAsCircles)
{
    struct Case
    {
        int width;
        int height;
        double radius;
        int marker;
    };
    // The radius is 0.35 of the shorter side: 200 gives 70 and 90 gives 31.5. The marker is a
    // thirtieth of the width but at most 5, so 300 gives 5 and 90 gives 3.
    const Case cases[] = {{300, 200, 70.0, 5}, {90, 100, 31.5, 3}};
    // A pole below the horizontal axis (positive imaginary part), a zero above it.
    const FilterParameters<float> P({{0.5f, 0.5f}}, {{-0.5f, -0.5f}}, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ZeroPoleWidget view;
        view.setMinimumSize(0, 0); // below its usual minimum, where the markers shrink
        view.resize(c.width, c.height);
        ASSERT_EQ(view.width(), c.width);
        view.setFilterParameters(P);
        const QImage image = view.grab().toImage();
        const double cx = c.width / 2.0;
        const double cy = c.height / 2.0;

        EXPECT_EQ(QColor(image.pixel(int(cx), 3)), QColor(150, 150, 150)); // the vertical axis
        EXPECT_EQ(QColor(image.pixel(3, int(cy))), QColor(150, 150, 150)); // the horizontal axis
        // The circle is probed at 45 degrees towards the lower left, away from both axes and both
        // roots.
        const double diagonal = std::sqrt(0.5);
        EXPECT_TRUE(litNear(image, cx - c.radius * diagonal, cy + c.radius * diagonal)) << "the circle";
        // At the smaller radius of 31.5, 15 percent is 4.7 pixels, well beyond the one pixel
        // litNear() tolerates.
        EXPECT_FALSE(litNear(image, cx - 0.85 * c.radius * diagonal, cy + 0.85 * c.radius * diagonal));
        EXPECT_FALSE(litNear(image, cx - 1.15 * c.radius * diagonal, cy + 1.15 * c.radius * diagonal));

        // The search box must hold the whole marker but no part of an axis or the circle. In the
        // smaller case it reaches 6 pixels, while the root is 15.75 from each axis and about 9.2
        // from the circle.
        const int reach = c.marker + 3;
        const QPointF poleAt(cx + 0.5 * c.radius, cy + 0.5 * c.radius);
        const QRect pole = litBox(image, QRect(int(poleAt.x()) - reach, int(poleAt.y()) - reach, 2 * reach, 2 * reach));
        // An outline drawn with a one pixel pen covers one pixel more than the rectangle's size.
        EXPECT_EQ(pole.width(), c.marker + 1);
        EXPECT_EQ(pole.height(), c.marker + 1);
        EXPECT_TRUE(lit(image, pole.left(), pole.top())) << "a square has its corners";
        EXPECT_NEAR(QRectF(pole).center().x(), poleAt.x(), 1.0);
        EXPECT_NEAR(QRectF(pole).center().y(), poleAt.y(), 1.0);

        const QPointF zeroAt(cx - 0.5 * c.radius, cy - 0.5 * c.radius);
        const QRect zero = litBox(image, QRect(int(zeroAt.x()) - reach, int(zeroAt.y()) - reach, 2 * reach, 2 * reach));
        EXPECT_GE(zero.width(), c.marker);
        EXPECT_LE(zero.width(), c.marker + 1);
        EXPECT_FALSE(lit(image, zero.left(), zero.top())) << "a circle has no corners";
        EXPECT_NEAR(QRectF(zero).center().y(), zeroAt.y(), 1.0);
    }
}

TEST(ZeroPoleWidget, AnEmptyFilterDrawsTheCircleAndAxesOnly)
{
    ZeroPoleWidget view;
    view.resize(200, 200);
    const QImage image = view.grab().toImage();
    EXPECT_FALSE(litNear(image, 100 + 35, 100 + 35)); // where a root at 0.5 + 0.5j would be
    EXPECT_TRUE(litNear(image, 100 + 70, 100));
}

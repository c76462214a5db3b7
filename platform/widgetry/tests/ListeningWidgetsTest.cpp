/*
 * Checks the smaller display helpers: the SVG cache, recolouring, fading out, text fitting, the
 * dotted slider and text placement. The tests look at results a user would see, such as pixmap
 * sizes, pixel colours and emitted signals. The SVG cache is one instance for the process, so its
 * tests share that state, and SVG input is written to the working directory first.
 */
#include <Widgetry/AnimationUtils.h>
#include <Widgetry/DottedSlider.h>
#include <Widgetry/FitTextEdit.h>
#include <Widgetry/FitTextLabel.h>
#include <Widgetry/ImageUtils.h>
#include <Widgetry/PaintUtils.h>
#include <Widgetry/SvgCache.h>

#include <KorvTest/TraceCapture.h>

#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace Widgetry;

namespace {

// The file is closed when it goes out of scope on return, so its content is complete before a test
// reads the path.
QString writeSvg(const QString& name, int width, int height)
{
    const QString path = QDir::current().filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                              "<rect width=\"%1\" height=\"%2\" fill=\"#ff0000\"/></svg>")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    return path;
}

TEST(SvgCache, KeepsTheProportionsAndCachesBySize)
{
    SvgCache& cache = SvgCache::instance();
    // Earlier tests may have filled the shared cache, and the count below has to start from zero.
    cache.clear();
    const QString path = writeSvg(QStringLiteral("svg-cache-wide.svg"), 200, 100);
    const QPixmap wide = cache.pixmap(path, 100, 100);
    EXPECT_EQ(wide.size(), QSize(100, 50));
    EXPECT_EQ(cache.pixmap(path, 100, 100).cacheKey(), wide.cacheKey());
    // The ratios are 40/200 = 0.2 and 400/100 = 4; the smaller one gives 40x20. The repeated
    // 100x100 request adds no entry, so the count is 2.
    EXPECT_EQ(cache.pixmap(path, 40, 400).size(), QSize(40, 20));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.pixmap(path, 0, 10).isNull());
}

TEST(SvgCache, AMissingFileIsNullAndTracedOnce)
{
    SvgCache& cache = SvgCache::instance();
    KorvTest::TraceCapture traces;
    const QString path = QDir::current().filePath(QStringLiteral("no-such-picture.svg"));
    EXPECT_TRUE(cache.pixmap(path, 50, 50).isNull());
    // The other size has a key of its own, so it is the remembered path that prevents a second
    // read and a second trace.
    EXPECT_TRUE(cache.pixmap(path, 60, 60).isNull());
    EXPECT_EQ(traces.count(Basalt::Trace::Error, "no-such-picture.svg"), 1);
}

TEST(ImageUtils, RecolourKeepsEachPixelsAlpha)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    ImageUtils::recolor(image, QColor(0, 128, 255));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 128, 255));
    EXPECT_EQ(image.pixelColor(1, 0).alpha(), 0);
    QImage none;
    ImageUtils::recolor(none, Qt::red);
    EXPECT_TRUE(none.isNull());
}

TEST(AnimationUtils, FadeOutDeletesTheWidgetAndToleratesNull)
{
    QWidget parent;
    QPointer<QWidget> child = new QWidget(&parent);
    AnimationUtils::fadeOutAndDelete(child, 0.05);
    // The call only starts the fade: the widget must still exist on return.
    EXPECT_FALSE(child.isNull());
    // The loop ends as soon as the QPointer turns null; 3000 ms is only the upper limit for a slow
    // machine.
    for (int waited = 0; child && waited < 3000; waited += 10)
        QTest::qWait(10);
    EXPECT_TRUE(child.isNull());
    AnimationUtils::fadeOutAndDelete(nullptr, 0.5);

    // Deleted meanwhile by its parent: the animation goes with it.
    QPointer<QWidget> other = new QWidget(&parent);
    AnimationUtils::fadeOutAndDelete(other, 0.5);
    delete other.data();
    // Running the event loop gives a leftover animation the chance to touch the deleted widget.
    QTest::qWait(20);
}

TEST(FitText, ShrinksToFitAndNeverGrowsPastTheLargestSize)
{
    FitTextEdit edit(QStringLiteral("<p>Warning!</p><p>Check the microphone</p>"), nullptr, 50.0f, true);
    edit.resize(600, 400);
    edit.show();
    const int roomy = edit.fittedPixelSize();
    EXPECT_LE(roomy, 50);
    edit.resize(150, 60);
    EXPECT_LT(edit.fittedPixelSize(), roomy);
    EXPECT_GE(edit.fittedPixelSize(), 1);

    FitTextLabel label(QString(), nullptr, 30.0f);
    label.resize(300, 40);
    label.show();
    label.setText2(QStringLiteral("A4 = 442.0 Hz"));
    EXPECT_EQ(label.text(), QStringLiteral("A4 = 442.0 Hz"));
    const int wide = label.fittedPixelSize();
    label.resize(60, 40);
    EXPECT_LT(label.fittedPixelSize(), wide);
}

TEST(DottedSlider, ClampsAndSignalsOnlyChanges)
{
    DottedSlider slider;
    // The ends are given in reverse on purpose: the smaller one must become the minimum.
    slider.setRange(443, 440);
    EXPECT_FLOAT_EQ(slider.minimum(), 440.0f);
    QSignalSpy changed(&slider, &DottedSlider::valueChanged);
    slider.setValue(441.5f);
    slider.setValue(441.5f);
    slider.setValue(500.0f);
    slider.setValue(std::numeric_limits<float>::quiet_NaN());
    // 441.5 is the first change, its repetition is none, 500 is clamped to 443 as the second, and
    // NaN is ignored.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(slider.value(), 443.0f);

    // A click near a dot lands on it.
    for (float dot : {440.0f, 441.0f, 442.0f, 443.0f})
        slider.addDotValue(dot);
    slider.resize(330, 30);
    const float margin = 9.0f;
    // The dot for 442 lies at 9 + 2/3 * 312 = 217; the click goes to 219, which without snapping
    // would give about 442.02.
    const int at442 = int(margin + (442.0f - 440.0f) / 3.0f * (330 - 2 * margin)) + 2;
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(at442, 15));
    EXPECT_FLOAT_EQ(slider.value(), 442.0f);
}

TEST(PaintUtils, TextGoesAboveThePoint)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        PaintUtils::drawTextAbovePoint(painter, QPointF(50, 50), QStringLiteral("HH"), 20);
        PaintUtils::setFontSizePixels(painter, 0.2f);
        // A font needs a pixel size above zero, so 0.2 has to end up as 1.
        EXPECT_EQ(painter.font().pixelSize(), 1);
    }
    int above = 0, below = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                (y < 50 ? above : below)++;
    EXPECT_GT(above, 20);
    // With the point at y = 50, a single dark pixel in the lower half would mean that the text
    // reaches past it.
    EXPECT_EQ(below, 0);
}

} // namespace

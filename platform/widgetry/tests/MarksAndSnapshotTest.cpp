/*
 * Checks the axis marks painted over a picture and the saving of widget snapshots. The mark tests
 * paint on a black image and then look for grid lines by their exact colour, so expected columns
 * can be worked out from the mapping. The snapshot test drives the event loop by hand, since both
 * the signal and the deletion of the object come later than its construction.
 */
#include <Widgetry/PaintUtils.h>
#include <Widgetry/Snapshot.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Widgetry;

namespace {

TEST(PaintUtilsMarks, StepsAreOneTwoFiveTimesAPowerOfTen)
{
    struct Case
    {
        double unitsPerPixel;
        double minimumPixels;
        double step;
    };
    // The step is the next 1, 2 or 5 times a power of ten that is no smaller than units per pixel
    // times pixels: 0.0126 * 72 = 0.907 gives 1, while 0.014 * 72 = 1.008 gives 2. A scale or
    // distance that is not positive gives 0.
    const Case cases[] = {
        {0.002, 72, 0.2}, // 500 px/s, labels four 18-pixel fonts apart
        {0.01, 72, 1.0},
        {0.0125, 72, 1.0},
        {0.0126, 72, 1.0},
        {0.014, 72, 2.0},
        {30.0, 72, 5000.0},
        {1.0, 100, 100.0},
        {1.0, 101, 200.0},
        {0.0, 72, 0.0},
        {-1.0, 72, 0.0},
        {1.0, 0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PaintUtils::markStep(c.unitsPerPixel, c.minimumPixels), c.step, c.step * 1e-9)
            << c.unitsPerPixel << " " << c.minimumPixels;
}

// Columns where the grid line colour shows in the middle of the picture.
std::vector<int> gridColumns(const QImage& image, QColor line)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        // Row 10 is above the label band in both pictures, so label text cannot be mistaken for a
        // line.
        if (image.pixelColor(x, 10) == line)
            columns.push_back(x);
    }
    return columns;
}

TEST(PaintUtilsMarks, TimeMarksFollowTheMapping)
{
    QImage image(600, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        PaintUtils::setFontSizePixels(painter, 18);
        // 2.5 s at the left edge, 100 px/s: four fonts need 0.72 s, so 1 s marks at 3, 4, ..., 8 s.
        PaintUtils::drawTimeMarks(painter, QRectF(0, 0, 600, 100), 22, Qt::red, Qt::white,
            [](float s) { return (s - 2.5f) * 100.0f; });
    }
    image.save(QDir::current().filePath("time-marks.png"));
    const std::vector<int> expected{50, 150, 250, 350, 450, 550};
    EXPECT_EQ(gridColumns(image, Qt::red), expected);
    // Lines stop above the label band; labels are in it.
    EXPECT_EQ(image.pixelColor(50, 70), QColor(Qt::red));
    for (int y = 80; y < 100; ++y)
        EXPECT_NE(image.pixelColor(50, y), QColor(Qt::red)) << y;
    // The band begins at y = 100 - 22 = 78. It is black, so a bright pixel around the mark at x =
    // 50 shows that the label was drawn.
    bool text = false;
    for (int x = 30; x < 70; ++x)
        for (int y = 78; y < 100; ++y)
            text = text || image.pixelColor(x, y).red() > 100;
    EXPECT_TRUE(text);
}

TEST(PaintUtilsMarks, NoMarksBeforeZeroAndNoneForAFlatMapping)
{
    QImage image(400, 60, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        PaintUtils::setFontSizePixels(painter, 10);
        PaintUtils::drawFrequencyMarks(painter, QRectF(0, 0, 400, 60), 15, Qt::red, Qt::white,
            [](float hz) { return 200.0f + hz * 0.1f; }); // 0 Hz in the middle; 500 Hz steps
        PaintUtils::drawTimeMarks(painter, QRectF(0, 0, 400, 60), 15, Qt::green, Qt::white, [](float) { return 5.0f; });
    }
    // At 0.1 pixels per Hz, four 10-pixel fonts need 400 Hz, which gives steps of 500 Hz or 50
    // pixels. Columns left of 200 would be negative frequencies, and 400 is just outside the
    // image.
    const std::vector<int> expected{200, 250, 300, 350};
    EXPECT_EQ(gridColumns(image, Qt::red), expected);
    EXPECT_TRUE(gridColumns(image, Qt::green).empty());
}

TEST(Snapshot, SavesOnceLaterAndGoesAway)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Snapshot::setFolder(folder.path());
    QWidget widget;
    widget.resize(120, 80);
    widget.setStyleSheet("background: rgb(10, 200, 30)");
    QWidget child(&widget);
    child.setGeometry(0, 0, 40, 40);
    child.setStyleSheet("background: rgb(200, 0, 0)");
    widget.show();
    QApplication::processEvents();

    struct Case
    {
        bool withChildren;
        const char* name;
        QColor corner;
    };
    // The child covers the corner up to 40x40, so pixel (5, 5) is red with children and green
    // without. Pixel (100, 70) is the widget's own in both cases.
    for (const Case c : {Case{true, "with:children.png", QColor(200, 0, 0)},
             Case{false, "alone:widget.png", QColor(10, 200, 30)}}) {
        QPointer<Snapshot> shot = new Snapshot(&widget, c.name, c.withChildren);
        // Connecting after construction is early enough because the signal comes from a zero
        // timer.
        QSignalSpy saved(shot.data(), &Snapshot::saved);
        EXPECT_EQ(saved.count(), 0);
        QApplication::processEvents();
        // processEvents() fires the timer but leaves deferred deletions pending, so they are sent
        // explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(saved.count(), 1);
        EXPECT_TRUE(saved.at(0).at(0).toBool());
        EXPECT_TRUE(shot.isNull());
        QString name = QString::fromLatin1(c.name).replace(':', '-');
        const QImage image(QDir(folder.path()).filePath(name));
        ASSERT_FALSE(image.isNull()) << c.name;
        // The saved size is in device pixels, so this expects a device pixel ratio of 1.
        EXPECT_EQ(image.size(), QSize(120, 80));
        EXPECT_EQ(image.pixelColor(5, 5), c.corner) << c.name;
        EXPECT_EQ(image.pixelColor(100, 70), QColor(10, 200, 30));
    }

    // The folder does not exist and saving does not create it, so the result must be reported as
    // false.
    Snapshot::setFolder(folder.path() + "/none");
    QPointer<Snapshot> failing = new Snapshot(&widget, "x.png", true);
    QSignalSpy failed(failing.data(), &Snapshot::saved);
    QApplication::processEvents();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toBool());
    // The override is static and would outlive the temporary folder; an empty one brings back the
    // desktop or home folder.
    Snapshot::setFolder({});
    EXPECT_FALSE(Snapshot::folder().isEmpty());
}

} // namespace

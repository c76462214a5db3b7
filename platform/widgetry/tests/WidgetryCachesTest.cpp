/*
 * Checks the picture caches and the time stamp type against an SVG from the test data directory
 * and a fixed moment in time. The cache tests get their caches from instance(), and the first test
 * clears its cache so that its counts start from zero. Pictures that are requested come back
 * through callbacks that write into locals of the test, which then waits until the expected number
 * of answers is in.
 */
#include <Widgetry/ImageCache.h>
#include <Widgetry/PixmapCache.h>
#include <Widgetry/TimeStampTimeZone.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Widgetry;

namespace {

QString dataPath(const char* name)
{
    return QStringLiteral(KORV_TEST_DATA_DIR "/") + QLatin1String(name);
}

} // namespace

TEST(ImageCache, DrawsSvgAtTheSizeAskedAndCachesIt)
{
    auto cache = ImageCache::instance();
    cache->clear();
    const QImage image = cache->image(dataPath("wide.svg"), QSize(40, 20));
    ASSERT_EQ(image.size(), QSize(40, 20));
    // The drawing is opaque on the left and clear on the right: of 40 columns, column 5 lies in
    // the left half and column 35 in the right.
    EXPECT_EQ(qAlpha(image.pixel(5, 10)), 255);
    EXPECT_EQ(qAlpha(image.pixel(35, 10)), 0);
    EXPECT_EQ(cache->count(), 1);
    EXPECT_TRUE(cache->image(dataPath("no-such.png")).isNull());
    EXPECT_EQ(cache->count(), 1) << "a failed read is not kept";
}

TEST(ImageCache, RequestsAnswerOnTheGuiThread)
{
    auto images = ImageCache::instance();
    auto pixmaps = PixmapCache::instance();
    int answers = 0;
    bool allOnGuiThread = true;
    QSize imageSize, pixmapSize;
    bool missingIsNull = false;
    auto onGui = [&] { allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread(); };
    images->requestImage(dataPath("wide.svg"), QSize(64, 32), [&](const QImage& i) {
        onGui();
        imageSize = i.size();
        ++answers;
    });
    pixmaps->requestPixmap(dataPath("wide.svg"), QSize(30, 15), [&](const QPixmap& p) {
        onGui();
        pixmapSize = p.size();
        ++answers;
    });
    pixmaps->requestPixmap(dataPath("no-such.svg"), QSize(30, 15), [&](const QPixmap& p) {
        onGui();
        missingIsNull = p.isNull();
        ++answers;
    });
    // qWaitFor runs the event loop while it waits, so calls queued to this thread get through; a
    // plain sleep would block them. The failed read answers too, with a null pixmap, hence 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 3; }, 5000));
    EXPECT_TRUE(allOnGuiThread);
    EXPECT_EQ(imageSize, QSize(64, 32));
    EXPECT_EQ(pixmapSize, QSize(30, 15));
    EXPECT_TRUE(missingIsNull);

    // Cached now: still answered later, on the GUI thread, never inside the call.
    bool answered = false;
    pixmaps->requestPixmap(dataPath("wide.svg"), QSize(30, 15), [&](const QPixmap&) {
        onGui();
        answered = true;
    });
    // No events are processed between the request and this check, so an answer seen here could
    // only have come from inside the call.
    EXPECT_FALSE(answered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_TRUE(allOnGuiThread);
}

TEST(ImageCache, LoadReportsWhetherThePictureWasRead)
{
    auto cache = ImageCache::instance();
    std::vector<std::pair<QSize, bool>> answers;
    cache->load(dataPath("wide.svg"), [&](const QImage& image, bool ok) { answers.emplace_back(image.size(), ok); });
    cache->load(dataPath("no-such.png"), [&](const QImage& image, bool ok) { answers.emplace_back(image.size(), ok); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 5000));
    // The two answers may arrive in either order, so the successful one is sorted to the front:
    // true compares greater than false.
    std::sort(answers.begin(), answers.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    EXPECT_EQ(answers[0], std::make_pair(QSize(200, 100), true));
    EXPECT_FALSE(answers[1].second);
}

TEST(TimeStampTimeZone, TextKeepsTheMomentAndTheOffset)
{
    // The moment is 14:05:09.250 UTC in milliseconds since 1970. The offset is in seconds, so 3600
    // is one hour and the text reads 15:05:09.250 with +01:00.
    const TimeStampTimeZone stamp(1772546709250, 3600);
    EXPECT_EQ(stamp.toString(), "2026-03-03T15:05:09.250+01:00");
    EXPECT_EQ(TimeStampTimeZone::fromString(stamp.toString()), stamp);
    EXPECT_EQ(stamp.toUtc().time(), QTime(14, 5, 9, 250));

    EXPECT_FALSE(TimeStampTimeZone::fromString("yesterday").isValid());
    EXPECT_TRUE(TimeStampTimeZone().toString().isEmpty());
    const TimeStampTimeZone now = TimeStampTimeZone::getCurrentTimeStampTimeZone();
    EXPECT_TRUE(now.isValid());
    EXPECT_LE(std::abs(now.utcMilliseconds() - QDateTime::currentMSecsSinceEpoch()), 5000);
}

// The two decorative backgrounds: the parallax layers and the scattered blobs.

#include "ScreenTestSupport.h"

#include <Tunetrail/RenderBlobBackground.h>
#include <Tunetrail/RenderParallaxBackground.h>

#include <KorvTest/TraceCapture.h>
#include <Playfield/GameBackgrounds.h>
#include <Playfield/RenderStack.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

using namespace Tunetrail;
using namespace Playfield;

namespace {

std::shared_ptr<GameplayContext> contextFor(const QByteArray& backgroundId)
{
    auto context = ScreenTest::makeContext(0);
    context->setBackgroundId(backgroundId);
    return context;
}

GameBackgrounds bundledCatalogue()
{
    GameBackgrounds catalogue;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that has to return one.
    EXPECT_TRUE(catalogue.load(GameBackgrounds::defaultCatalogPath()));
    return catalogue;
}

// Runs the event loop until ready() holds, for at most 10 s. A timeout is not reported, so callers
// check the condition again themselves.
template <class Ready>
void waitFor(Ready ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage draw(RenderObject& object, QRectF view, QSize size = QSize(960, 540))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // On white, a pixel that nothing was drawn on can be recognised.
    image.fill(Qt::white);
    {
        // The area is 1000 high for every image size and as wide as the aspect ratio asks: 960 x
        // 540 gives 1000 * 960 / 540, about 1778.
        const QRectF area(0, 0, 1000.0 * size.width() / size.height(), 1000);
        // The context paints on the image, so the inner block ends it before the image is
        // returned.
        RenderObject::Context context(&image, area, view, false);
        context.painter().setTransform(context.screenTransform());
        object.render(context);
    }
    return image;
}

} // namespace

TEST(ParallaxBackground, FirstTileStartsWithinOneTileLeftOfZero)
{
    // The result is the offset moved by whole tiles: -500 + 300 = -200 and 250 - 3 * 100 = -50.
    // Both ends of the range stay where they are, 0 at 0 and -100 at -100.
    const struct { float offset, tile, first; } cases[] = {{-500, 300, -200}, {250, 100, -50}, {0, 100, 0}, {-100, 100, -100}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(RenderParallaxBackground::firstTileX(c.offset, c.tile), c.first) << c.offset;
    // A tile width that is zero, negative or not finite has no first tile. The answer is NaN,
    // which callers can detect with isnan but not by comparing.
    for (float bad : {0.0f, -1.0f, INFINITY, NAN})
        EXPECT_TRUE(std::isnan(RenderParallaxBackground::firstTileX(10.0f, bad))) << bad;
}

TEST(ParallaxBackground, BundledLayersLoadWithDefaultSpeedsAndDraw)
{
    auto background = std::make_shared<RenderParallaxBackground>();
    ASSERT_TRUE(background->prepare(bundledCatalogue(), contextFor("hills")));
    ASSERT_EQ(background->layers().size(), 3u);
    // The default speeds rise evenly, i / 6 for layer i of three, so the first layer stands still.
    EXPECT_FLOAT_EQ(background->layers()[0].scrollSpeed, 0.0f);
    EXPECT_FLOAT_EQ(background->layers()[1].scrollSpeed, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(background->layers()[2].scrollSpeed, 1.0f / 3.0f);
    // prepare returns before the images are there, so drawing has to wait for all three layers.
    waitFor([&] { return background->layers()[2].loaded && background->layers()[1].loaded && background->layers()[0].loaded; });
    ASSERT_FALSE(background->layers()[2].image.isNull());
    // Starting at x = 1000 scrolls the moving layers. The width equals that of the area in draw(),
    // so the picture is not stretched.
    const QImage image = draw(*background, QRectF(1000, 0, 1000.0 * 960 / 540, 1000));
    EXPECT_TRUE(image.save(ScreenTest::outputPath("tunetrail-background-parallax.png")));
    // The near hills cover the bottom, the sky the top.
    EXPECT_NE(image.pixel(480, 530), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(480, 10), qRgb(255, 255, 255));
}

TEST(ParallaxBackground, ALayerWithoutImageFailsTheOthersLoad)
{
    GameBackgrounds catalogue;
    // The first layer names an image, the second is an empty object.
    catalogue.add(GameBackground("broken",
        QJsonObject{{"layers", QJsonArray{QJsonObject{{"filename", "${backgrounds}/hills-sky.svg"}}, QJsonObject{}}}}));
    catalogue.add(GameBackground("empty", QJsonObject{{"layers", QJsonArray{}}}));
    KorvTest::TraceCapture traces;
    auto background = std::make_shared<RenderParallaxBackground>();
    EXPECT_FALSE(background->prepare(catalogue, contextFor("broken")));
    // The message counts from zero, so layer 1 is the second one.
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "empty image in layer 1"));
    // prepare has already returned false, yet the first layer's image still arrives: one bad layer
    // does not cancel the others.
    waitFor([&] { return background->layers()[0].loaded; });
    EXPECT_TRUE(background->layers()[0].loaded);
    EXPECT_FALSE(background->layers()[1].loaded);
    auto empty = std::make_shared<RenderParallaxBackground>();
    EXPECT_FALSE(empty->prepare(catalogue, contextFor("empty")));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "No layers in background definition [empty]"));
}

TEST(ParallaxBackground, AnImageArrivingAfterTheBackgroundWentIsDropped)
{
    KorvTest::TraceCapture traces;
    {
        auto background = std::make_shared<RenderParallaxBackground>();
        // The object goes at the end of this block, before the event loop has run and could
        // deliver its images.
        ASSERT_TRUE(background->prepare(bundledCatalogue(), contextFor("hills")));
    }
    QElapsedTimer timer;
    timer.start();
    // waitFor is no help here, since nothing signals that an image will not come. Events run for a
    // fixed half second instead.
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(traces.contains(Basalt::Trace::Debug, "Received image"));
}

TEST(BlobBackground, AFreshObjectIsEmptyAndDrawsNothing)
{
    auto blobs = std::make_shared<RenderBlobBackground>();
    EXPECT_EQ(blobs->blobCount(), 0u);
    EXPECT_EQ(blobs->cellCount(), 0u);
    EXPECT_EQ(blobs->occupiedCellCount(), 0u);
    const QImage image = draw(*blobs, QRectF(0, 0, 1777, 1000));
    EXPECT_EQ(image.pixel(480, 270), qRgb(255, 255, 255));
}

TEST(BlobBackground, ClosestBlobIsTheNearestEdgeWithinTheDistance)
{
    BackgroundCell cell;
    // The distance counts to the blob's edge and not to its centre: 15 - 10 = 5 lies within 10,
    // although the centre does not.
    cell.add(BackgroundBlob{0, 15.0f, 0.0f, 10.0f, 0.0f});
    std::vector<BackgroundCell*> cells{&cell};
    EXPECT_NE(RenderBlobBackground::findClosestBlob({0.0f, 0.0f}, 10.0f, cells), nullptr);
    BackgroundCell far;
    // Here 20 - 10 = 10 equals the limit, and the limit itself is excluded.
    far.add(BackgroundBlob{0, 20.0f, 0.0f, 10.0f, 0.0f});
    std::vector<BackgroundCell*> farCells{&far};
    EXPECT_EQ(RenderBlobBackground::findClosestBlob({0.0f, 0.0f}, 10.0f, farCells), nullptr);
}

TEST(BlobBackground, CellQueriesAreClampedToTheGrid)
{
    auto blobs = std::make_shared<RenderBlobBackground>();
    blobs->setGrid(100.0f, 100.0f, 8, 8);
    EXPECT_EQ(blobs->queryCells(450, 450, 450, 450, 60).size(), 16u);
    // A point far outside, on either side, is pulled to the border and still yields one cell
    // instead of an empty list.
    EXPECT_EQ(blobs->queryCells(-500, -500, -500, -500, 60).size(), 1u);
    EXPECT_EQ(blobs->queryCells(2000, 2000, 2000, 2000, 60).size(), 1u);
    KorvTest::TraceCapture traces;
    // An area without extent is accepted; it adds nothing and says so in the trace.
    blobs->fillWithBlobs(Mathic::RectT<float>(0, 0, 0, 0), 50.0f);
    EXPECT_EQ(blobs->blobCount(), 0u);
    EXPECT_TRUE(traces.contains(Basalt::Trace::Debug, "Added 0"));
}

TEST(BlobBackground, TheBundledBlobsFillTheSongAndDraw)
{
    auto context = contextFor("blobs");
    auto blobs = std::make_shared<RenderBlobBackground>();
    ASSERT_TRUE(blobs->prepare(bundledCatalogue(), context, 1.0));
    EXPECT_EQ(blobs->graphicsCount(), 2);
    EXPECT_GT(blobs->cellCount(), 0u);
    // These are lower bounds and not exact counts: the blobs must outnumber half the cells, and
    // more than half the cells must hold one.
    EXPECT_GT(blobs->blobCount(), blobs->cellCount() / 2);
    EXPECT_GT(blobs->occupiedCellCount(), blobs->cellCount() / 2);
    blobs->setMode(RenderBlobBackground::ModeBoxes);
    // Boxes do not depend on the images, so this picture is drawn before the graphics have been
    // waited for.
    const QImage boxes = draw(*blobs, QRectF(0, 0, 1777, 1000));
    EXPECT_TRUE(boxes.save(ScreenTest::outputPath("tunetrail-background-blob-boxes.png")));
    EXPECT_NE(boxes.pixel(480, 270), qRgb(255, 255, 255));
    blobs->setMode(RenderBlobBackground::ModeGraphics);
    waitFor([&] { return blobs->loadedGraphicsCount() == 2; });
    // waitFor may have run out of time, so this is asserted before the picture is drawn.
    ASSERT_EQ(blobs->loadedGraphicsCount(), 2);
    const QImage graphics = draw(*blobs, QRectF(0, 0, 1777, 1000));
    EXPECT_TRUE(graphics.save(ScreenTest::outputPath("tunetrail-background-blobs.png")));
}

TEST(BlobBackground, ADefinitionWithoutGraphicsAddsNothing)
{
    GameBackgrounds catalogue;
    catalogue.add(GameBackground("bare", QJsonObject{{"radius", 40}}));
    auto blobs = std::make_shared<RenderBlobBackground>();
    // A radius alone is not enough: without graphics prepare fails and places no blobs.
    EXPECT_FALSE(blobs->prepare(catalogue, contextFor("bare"), 1.0));
    EXPECT_EQ(blobs->blobCount(), 0u);
}

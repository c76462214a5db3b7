/*
 * Exercises the objects drawn over a game one by one, and then several of them together in a
 * stack. State reaches them as the game would send it, through process calls and updates with a
 * time step; rendering needs a context that maps a view onto a device. The tests read the outcome
 * from getters, from single pixels, or from the calls counted by a widget. Those calls are queued,
 * so events have to be processed before they are counted.
 */
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/Painter.h>
#include <Playfield/PitchToPixelLinear.h>
#include <Playfield/RenderCongratulations.h>
#include <Playfield/RenderCountdown.h>
#include <Playfield/RenderImages.h>
#include <Playfield/RenderMelody.h>
#include <Playfield/RenderPitch.h>
#include <Playfield/RenderPoints.h>
#include <Playfield/RenderStack.h>
#include <Playfield/RenderText.h>
#include <Playfield/SoundEffectPlayer.h>

#include <KorvTest/TraceCapture.h>

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/Song.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Playfield;

namespace {

// Counts the by-name calls the render objects make.
class GameWidgetStandIn : public QWidget
{
    Q_OBJECT

public:
    int countDowns = 0;
    int levels = 0;

private slots:
    void countDownReady() { ++countDowns; }
    void levelReady() { ++levels; }
};

// The countdown is built without a widget, so the context of this render is what tells it whom to
// call later.
void renderOnce(RenderStack& stack, QWidget& widget)
{
    widget.resize(200, 100);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // The widget is the device the objects draw into; an image stands in for its pixels.
    RenderObject::Context context(&widget, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100), false);
    stack.render(context);
}

} // namespace

TEST(RenderStack, KeepsOrderAndErases)
{
    RenderStack stack;
    auto points = std::make_shared<RenderPoints>();
    auto text = std::make_shared<RenderText>();
    stack.appendObject(points);
    stack.appendObject(text);
    // The repeated append is ignored: the count stays 2 and the points keep their place in front.
    stack.appendObject(points);
    ASSERT_EQ(stack.count(), 2) << "an object goes on the stack once";
    EXPECT_EQ(stack.objects().front(), points);
    EXPECT_TRUE(stack.containsType<RenderText>());
    EXPECT_FALSE(stack.containsType<RenderCountdown>());
    EXPECT_TRUE(stack.eraseObject(points));
    // Erasing an object that is no longer there answers false and leaves the rest alone.
    EXPECT_FALSE(stack.eraseObject(points));
    EXPECT_EQ(stack.objects().front(), text);
}

TEST(RenderContext, MapsTheViewOntoLandscapeAndUprightDevices)
{
    struct Case
    {
        QSize device;
        bool rotated;
        QPointF viewTopLeft, viewBottomRight; // where the view's corners land on the device
    };
    // The view starts away from the origin, so a transform that forgot to subtract the view's
    // corner would fail here.
    const QRectF view(500, -500, 1000 * 1920.0 / 1080.0, 1000);
    // The second device is turned a quarter clockwise: the view's x runs down the device and its y
    // from right to left. The top left corner thus lands at the upper right, (1080, 0), and the
    // bottom right one at the lower left, (0, 1920).
    for (const Case& c :
        {Case{{1920, 1080}, false, {0, 0}, {1920, 1080}}, Case{{1080, 1920}, true, {1080, 0}, {0, 1920}}}) {
        QImage image(c.device, QImage::Format_ARGB32_Premultiplied);
        RenderObject::Context context(&image, QRectF(0, 0, view.width(), view.height()), view, c.rotated);
        const QTransform transform = context.screenTransform();
        const QPointF topLeft = transform.map(view.topLeft());
        const QPointF bottomRight = transform.map(view.bottomRight());
        EXPECT_NEAR(topLeft.x(), c.viewTopLeft.x(), 0.01) << c.rotated;
        EXPECT_NEAR(topLeft.y(), c.viewTopLeft.y(), 0.01) << c.rotated;
        EXPECT_NEAR(bottomRight.x(), c.viewBottomRight.x(), 0.01) << c.rotated;
        EXPECT_NEAR(bottomRight.y(), c.viewBottomRight.y(), 0.01) << c.rotated;
        // Both devices show the view's 1000 units on their 1080-pixel side, so the scale is the
        // same, about 0.926 units per pixel.
        EXPECT_NEAR(context.scenePerPixel(), 1000.0 / 1080.0, 1e-4);
    }
}

TEST(RenderCountdown, HandsOverOnceByNameAfterTheLastBeat)
{
    struct Case
    {
        int beats;
        bool finalChange; // the logic's hand-over arrives
        int expectedCalls;
    };
    // The hand-over can come from the logic's final change or from the countdown's own time
    // running out. The cases cover both ways and a game without beats, and one call is expected in
    // each.
    for (const Case& c : {Case{0, true, 1}, Case{1, false, 1}, Case{4, true, 1}, Case{4, false, 1}}) {
        GameWidgetStandIn widget;
        auto countdown = std::make_shared<RenderCountdown>();
        RenderStack stack;
        stack.appendObject(countdown);
        renderOnce(stack, widget);
        for (int beat = -c.beats; beat < 0; ++beat) {
            // For four beats the times are 0, 0.5, 1.0 and 1.5 s with beats -4 to -1; the final
            // change would follow at 2.0 s with beat 0.
            countdown->processCountdown(GameStateCountdown(0.5 * (beat + c.beats), beat, c.beats, 0.5));
            EXPECT_EQ(countdown->beatsLeft(), -beat);
            stack.update(0.5f);
        }
        if (c.finalChange)
            countdown->processCountdown(GameStateCountdown(0.5 * c.beats, 0, c.beats, 0.5));
        stack.update(0.5f);
        // A further update after the end must not queue a second call.
        stack.update(0.5f);
        EXPECT_TRUE(countdown->isFinished()) << c.beats;
        EXPECT_EQ(widget.countDowns, 0) << "the call is queued, not direct";
        QCoreApplication::processEvents();
        EXPECT_EQ(widget.countDowns, c.expectedCalls) << c.beats << " beats";
    }
}

TEST(RenderCountdown, ShowsTheBeatsStillToCome)
{
    RenderCountdown countdown;
    // Beat -3 of 4 means one beat has gone and three are to come.
    countdown.processCountdown(GameStateCountdown(0.0, -3, 4, 0.5));
    countdown.update(0.1f);
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xee, 0xee, 0xee));
    {
        RenderObject::Context context(&image, QRectF(0, 0, 1778, 1000), QRectF(0, 0, 1778, 1000), false);
        context.painter().setTransform(context.screenTransform());
        countdown.render(context);
    }
    image.save(QDir::current().filePath("countdown.png"));
    EXPECT_EQ(countdown.beatsLeft(), 3);
    // Pixel (320, 180) is the middle of the image, where the number is drawn; the corner keeps the
    // background.
    EXPECT_NE(image.pixelColor(320, 180), QColor(0xee, 0xee, 0xee));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0xee, 0xee, 0xee));
}

TEST(RenderCongratulations, TimesOutOnceAndApplaudsEarnedGames)
{
    struct Case
    {
        int played, required;
        bool applause;
    };
    // Applause needs three quarters of the required pitches: 75 of 100 is enough, 74 is not. With
    // nothing required, a single played pitch earns it and none doesn't, which also covers the
    // division by zero.
    for (const Case& c : {Case{75, 100, true}, Case{74, 100, false}, Case{1, 0, true}, Case{0, 0, false}}) {
        auto context = std::make_shared<GameplayContext>();
        GameWidgetStandIn widget;
        SoundEffectPlayer player;
        // Made and loaded when the game starts; the result arrives while it is played.
        RenderCongratulations congratulations(context, &widget, 2.0);
        congratulations.loadData();
        context->gameplayContainer()->setPlayedPitchCount(c.played);
        context->gameplayContainer()->setRequiredPitchCount(c.required);
        context->gameplayContainer()->setPoints(1234);
        congratulations.setSoundEffectPlayer(&player);
        int timeouts = 0;
        QObject::connect(&congratulations, &RenderCongratulations::timeout, [&] { ++timeouts; });
        // These 5 s are longer than the timeout of 2 s, but time before gameFinished doesn't
        // count.
        congratulations.update(5.0f);
        EXPECT_EQ(timeouts, 0) << "nothing runs before the game finished";
        congratulations.gameFinished();
        EXPECT_EQ(player.playCount("applause"), c.applause ? 1 : 0) << c.played << "/" << c.required;
        EXPECT_EQ(congratulations.points(), 1234);
        congratulations.update(1.5f);
        EXPECT_EQ(timeouts, 0);
        // 1.5 + 0.6 = 2.1 s passes the timeout. The next second shows that the signal isn't sent
        // again.
        congratulations.update(0.6f);
        congratulations.update(1.0f);
        EXPECT_EQ(timeouts, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(widget.levels, 1);
        if (c.applause && c.required > 0) {
            // The burst a moment after the end, to look at.
            RenderCongratulations shown(context, nullptr, 2.0);
            shown.gameFinished();
            shown.update(0.9f);
            QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xee, 0xee, 0xee));
            RenderObject::Context frame(&image, QRectF(0, 0, 1778, 1000), QRectF(0, 0, 1778, 1000), false);
            frame.painter().setTransform(frame.screenTransform());
            shown.render(frame);
            // The context lives on in this scope, so the painter is ended by hand before the image
            // is saved.
            frame.painter().end();
            EXPECT_TRUE(image.save(QDir::current().filePath("congratulations.png")));
        }
    }
}

TEST(RenderImages, MissingPictureIsRefusedAndTraced)
{
    // The capture has to exist before the load, or the error would be traced unseen.
    KorvTest::TraceCapture traces;
    RenderImages images;
    EXPECT_EQ(images.loadImage("/no/such/picture.png", QRectF(0, 0, 10, 10), 2, false, 0.0), RenderImages::invalidId);
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "RenderImages::loadImage # Could not load"));
    EXPECT_EQ(images.itemById(RenderImages::invalidId), nullptr);
    EXPECT_EQ(images.count(), 0);
}

TEST(RenderImages, NegativeHeightExtendsUpFromTheCorner)
{
    RenderImages images;
    const auto id
        = images.loadImage(GameDataPaths::imagePath("live-feedback/bottom-indicator.svg"), QRectF(), 2, true, 0.0);
    ASSERT_NE(id, RenderImages::invalidId);
    RenderImages::Item* item = images.itemById(id);
    ASSERT_NE(item, nullptr);
    // The corner (20, 90) is the bottom left one, and a height of -40 spans y from 50 to 90. Pixel
    // (40, 30) is thus above the picture and (40, 80) inside it.
    item->rect = QRectF(20, 90, 40, -40);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        RenderObject::Context context(&image, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100), false);
        context.painter().setTransform(context.screenTransform());
        images.render(context);
    }
    image.save(QDir::current().filePath("bottom-indicator.png"));
    EXPECT_EQ(image.pixelColor(40, 30), QColor(Qt::white)) << "nothing above the rectangle";
    EXPECT_NE(image.pixelColor(40, 80), QColor(Qt::white));
    // The picture keeps its way up: the triangle's point is at the top, its base at the bottom.
    EXPECT_EQ(image.pixelColor(28, 58), QColor(Qt::white));
    // This pixel is near the wide base, the one before it beside the narrow tip. A picture drawn
    // upside down would swap the two results.
    EXPECT_NE(image.pixelColor(30, 81), QColor(Qt::white));
}

TEST(Painter, ScalesOnceWithinTheBudget)
{
    QPixmap source(400, 200);
    source.fill(Qt::red);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(0.5, 0.5);
    ScaledCopy copy;
    // The painter's scale of 0.5 turns 400 by 200 units into 200 by 100 device pixels.
    EXPECT_EQ(Painter::devicePixelSize(painter, QSizeF(400, 200)), QSize(200, 100));
    // The copy would need 20000 pixels. That is over a budget of 1000 and well within the 1048576
    // given below; a refusal leaves the copy empty, so the caller has to draw in another way.
    EXPECT_FALSE(Painter::drawScaledOnce(painter, QRectF(0, 0, 400, 200), source, copy, 1000)) << "over the budget";
    EXPECT_TRUE(copy.pixmap.isNull());
    ASSERT_TRUE(Painter::drawScaledOnce(painter, QRectF(0, 0, 400, 200), source, copy, 1 << 20));
    // Qt gives changed or new pixmap contents another cache key, so an equal key after the second
    // call shows that nothing was scaled again.
    const qint64 made = copy.pixmap.cacheKey();
    EXPECT_EQ(copy.pixmap.size(), QSize(200, 100));
    ASSERT_TRUE(Painter::drawScaledOnce(painter, QRectF(0, 0, 400, 200), source, copy, 1 << 20));
    EXPECT_EQ(copy.pixmap.cacheKey(), made) << "the same size reuses the copy";
    painter.end();
    EXPECT_EQ(image.pixelColor(150, 80), QColor(Qt::red));
}

TEST(RenderText, ItemsAreFoundAndErasedById)
{
    RenderText text;
    const int first = text.addText(QRectF(50, 70, 500, 70), 0x84, "BACKGROUND", 32.0f, Qt::black, 0, false);
    const int second = text.addText(QRectF(670, 10, 500, 50), 0x84, "TEMPO", 32.0f, Qt::black, 0, false);
    EXPECT_NE(first, second);
    ASSERT_NE(text.item(second), nullptr);
    EXPECT_EQ(text.item(second)->text, "TEMPO");
    // An id that was never given out is refused, and an erased one gives null when looked up.
    EXPECT_FALSE(text.eraseItem(-1));
    EXPECT_TRUE(text.eraseItem(first));
    EXPECT_EQ(text.item(first), nullptr);
    EXPECT_EQ(text.count(), 1);
}

TEST(RenderViews, GameFramePicture)
{
    // A moment of a cave game with its overlays, drawn to a picture to look at.
    QFile file(GameDataPaths::scoresRoot() + "/violin-melody.musicxml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Scorebase::MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(file.readAll(), Scorebase::MusicXMLParser::Params()));
    auto song = parser.asSong();
    // Cave, melody and trail share one mapping and the same 400 units, so a pitch has the same
    // height in all three.
    auto mapping = std::make_shared<PitchToPixelLinear>(20.0f, 71.0f, 500.0f);
    auto cave = std::make_shared<RenderMelodyCave>();
    auto melody = std::make_shared<RenderMelody>();
    ASSERT_TRUE(cave->prepare(song->track(0), song->timing(), 1, 400.0f, mapping));
    ASSERT_TRUE(melody->prepare(song->track(0), song->timing(), 1, 400.0f, mapping));
    ASSERT_GT(melody->noteCount(), 0);
    melody->setNoteState(0, 1, 1.0f);
    melody->setNoteState(1, 1, 0.4f);
    auto trail = std::make_shared<RenderAvatarTrail>();
    trail->prepare(400.0f, mapping);
    auto points = std::make_shared<RenderPoints>();
    RenderStack stack;
    for (std::shared_ptr<RenderObject> object :
        std::initializer_list<std::shared_ptr<RenderObject>>{cave, melody, trail, points})
        stack.appendObject(object);

    points->processPoints(GameStatePoints(1.0, 2, 120.0f, 820.0f));
    // Two seconds are enough for the shown points to run up to the new total, which they must then
    // match.
    stack.update(2.0f);
    EXPECT_FLOAT_EQ(points->shown(), 820.0f);
    const float x = melody->noteCenter(2).x();
    for (int i = 0; i < 60; ++i) {
        // The wobble stays within 3, and 2 to the power of 0.03 is about 1.021, so the pitch sways
        // by roughly a third of a semitone around 587.3 Hz.
        const float wobble = 3.0f * std::sin(i * 0.3f);
        trail->processPitch(GameStatePitch(
            i / 60.0, 2, 587.3f * std::pow(2.0f, wobble / 100.0f), 587.3f, 0.6f + i / 150.0f, 0.0f, true));
        stack.update(1.0f / 60.0f);
    }
    // Puts the trail's current end at the third note, the point the view below is built around.
    trail->setCurrentX(x);
    EXPECT_EQ(trail->pointCount(), 60);

    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        const QRectF view(x - 0.2 * 1778, melody->noteCenter(2).y() - 500, 1778, 1000);
        RenderObject::Context context(&image, QRectF(0, 0, 1778, 1000), view, false);
        context.painter().setTransform(context.screenTransform());
        stack.render(context);
    }
    ASSERT_TRUE(image.save(QDir::current().filePath("frame-cave.png")));
    // The played note is green where the melody bar stands.
    RenderObject::Context probe(
        &image, QRectF(0, 0, 1778, 1000), QRectF(x - 0.2 * 1778, melody->noteCenter(2).y() - 500, 1778, 1000), false);
    const QPoint head = probe.screenTransform().map(melody->noteCenter(2)).toPoint();
    EXPECT_NE(image.pixelColor(head), QColor(Qt::white));
}

#include "RenderObjectsTest.moc"

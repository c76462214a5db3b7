// The game screen on a bundled score, fed from its FIFO by the test: what it shows mid-song in both
// views and orientations, the frame loop, the end screens and the button layout.

#include "ScreenTestSupport.h"

#include <Tunetrail/TunetrailLogic.h>

#include <HearkenUI/WarningWidget.h>
#include <KorvTest/TraceCapture.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/RenderCongratulations.h>
#include <Playfield/RenderNotation.h>
#include <Playfield/RenderPitch.h>
#include <Playfield/RenderPoints.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Widgetry/IconButton.h>

#include <QFrame>
#include <QImage>
#include <QTest>

#include <cmath>

using namespace Tunetrail;
using namespace Playfield;
using Scorebase::SongTime;

namespace {

// Starts a visible widget and can bring it to the middle of a song through its FIFO. The tests
// then look at the widget's internals, at the traces or at a grabbed picture.
class Screen : public testing::Test
{
protected:
    std::unique_ptr<TunetrailWidget> start(std::shared_ptr<GameplayContext> context, QSize size = QSize(1280, 720))
    {
        auto widget = std::make_unique<TunetrailWidget>(TunetrailWidget::GameTypeMelody, nullptr);
        widget->resize(size);
        EXPECT_TRUE(widget->startGame(context));
        widget->show();
        // Lets the show and resize events through before a test reads positions or grabs a
        // picture.
        QCoreApplication::processEvents();
        return widget;
    }

    // The song at the given bar with a few notes played: the picture a player sees mid-song.
    void playUntil(TunetrailWidget& widget, int bar)
    {
        ScreenTest::post(widget, std::make_shared<GameStateStage>(0.0, 1));
        // The slot is called by name, so the compiler would not notice if it were renamed; the
        // call would fail at run time.
        QMetaObject::invokeMethod(&widget, "countDownReady");
        const auto notes = widget.internal()->gameplayContext->sequence()->eventsByType<Scorebase::NoteSequenceEvent>();
        float total = 0.0f;
        // Stops at the first note that begins in the given bar or later, which relies on the notes
        // being in order of time.
        for (int i = 0; i < int(notes.size()) && notes[size_t(i)]->beginTime().bar < bar; ++i) {
            // Notes 3, 8, 13 and so on get 0.45 and the others 0.9, so the picture shows weak
            // notes among good ones. Each earns ten times its quality, 4.5 or 9, and is posted
            // together with the running sum.
            const float quality = (i % 5 == 3) ? 0.45f : 0.9f;
            ScreenTest::post(widget, std::make_shared<GameStatePlayerNote>(1.0, i, quality, quality, 0.0f, 0.0f));
            total += 10.0f * quality;
            ScreenTest::post(widget, std::make_shared<GameStatePoints>(1.0, i, 10.0f * quality, total));
        }
        for (int k = 0; k < 40; ++k) {
            // The pitches climb around 440 Hz in steps of half a semitone. k % 12 runs from 0 to
            // 11, so the exponent goes from -6 / 24 to 5 / 24 of an octave, about 370 to 508 Hz,
            // and then starts over.
            const float frequency = 440.0f * std::pow(2.0f, (float(k % 12) - 6.0f) / 24.0f);
            ScreenTest::post(widget, std::make_shared<GameStatePitch>(1.0, -1, frequency, 440.0f, 0.8f, 0.5f, true));
        }
        // Posted last, so the ratings and pitches are handled before the view moves to the bar.
        ScreenTest::post(widget, std::make_shared<GameStateSongTime>(1.0, SongTime(bar, 4.0f)));
        for (int frame = 0; frame < 4; ++frame)
            widget.internal()->updateFrame();
        // The points count up over a second or so.
        widget.internal()->renderStack.update(3.0f);
    }

    ScreenTest::MessageBoxes boxes;
};

// Keeps the order of the stack, so a test can compare both which objects are there and where they
// stand.
std::vector<QByteArray> stackNames(TunetrailWidget& widget)
{
    std::vector<QByteArray> names;
    for (const auto& object : widget.internal()->renderStack.objects())
        names.emplace_back(object->typeName());
    return names;
}

} // namespace

TEST(ScreenTables, FrameIntervalFollowsTheRefreshRateWithinLimits)
{
    // The interval is 1000 / rate, rounded, but at least 17 ms: 30 gives 33, while 144 would give
    // 7 and is held at 17. A rate below 20, such as 0 or 19.9, falls back to 17, whereas 20 itself
    // is accepted and gives 50.
    const struct
    {
        double rate;
        int ms;
    } cases[] = {{0, 17}, {19.9, 17}, {250, 17}, {30, 33}, {20, 50}, {144, 17}, {60, 17}};
    for (const auto& c : cases)
        EXPECT_EQ(TunetrailWidget::D::frameIntervalMs(c.rate), c.ms) << c.rate;
}

TEST(ScreenTables, LinearSpacingAndScrollZoom)
{
    // 0.25 is raised to 0.7 while 1.5 passes unchanged; with the flag set, 1.5 becomes 1.
    EXPECT_FLOAT_EQ(TunetrailWidget::D::linearShortestSixteenths(0.25f, false), 0.7f);
    EXPECT_FLOAT_EQ(TunetrailWidget::D::linearShortestSixteenths(1.5f, false), 1.5f);
    EXPECT_FLOAT_EQ(TunetrailWidget::D::linearShortestSixteenths(1.5f, true), 1.0f);
    // The values fit 300 divided by the argument with a lower limit: 300 / 400 = 0.75, but 300 /
    // 600 = 0.5 is held at 0.65.
    EXPECT_FLOAT_EQ(TunetrailWidget::D::scrollZoom(600.0f), 0.65f);
    EXPECT_FLOAT_EQ(TunetrailWidget::D::scrollZoom(400.0f), 0.75f);
    EXPECT_FLOAT_EQ(TunetrailWidget::D::scrollZoom(300.0f), 1.0f);
}

TEST(ScreenTables, ViewSizesByAspect)
{
    // The view keeps the aspect ratio of the widget and takes one of two heights. 1920 / 1080 =
    // 1.78 gets 1000, while 1600 / 1200 = 1.33 and also 1000 / 600 = 1.67 get 1300, so the switch
    // lies between 1.67 and 1.78.
    const struct
    {
        float w, h, viewW, viewH;
    } cases[] = {{1920, 1080, 1000.0f * 1920 / 1080, 1000}, {1600, 1200, 1300.0f * 1600 / 1200, 1300},
        {1000, 600, 1300.0f * 1000 / 600, 1300}};
    for (const auto& c : cases) {
        const QRectF view = TunetrailWidget::D::viewFor(c.w, c.h);
        EXPECT_NEAR(view.width(), c.viewW, 0.01) << c.w;
        EXPECT_NEAR(view.height(), c.viewH, 0.01) << c.w;
    }
}

TEST(ScreenTables, RenderOptionNames)
{
    EXPECT_EQ(TunetrailWidget::renderOptionToString(TunetrailWidget::RenderCave), "cave");
    // An unknown number or name falls back to notation instead of failing. Names are compared with
    // their case, so Cave counts as unknown.
    EXPECT_EQ(TunetrailWidget::renderOptionToString(TunetrailWidget::RenderOption(5)), "notation");
    EXPECT_EQ(TunetrailWidget::stringToRenderOption("cave"), TunetrailWidget::RenderCave);
    EXPECT_EQ(TunetrailWidget::stringToRenderOption("Cave"), TunetrailWidget::RenderNotation);
}

TEST(ScreenTables, ClickWarningThresholds)
{
    // The rule is not a plain share of the clicks: 3 of 8 heard is 38 % and warns, 6 of 20 is 30 %
    // and does not. With 7 played there is no warning even if none was heard.
    const struct
    {
        int played, heard;
        bool warn;
    } cases[] = {{8, 3, true}, {20, 5, true}, {20, 6, false}, {7, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TunetrailWidget::D::clickWarningDue(c.played, c.heard), c.warn) << c.played << " " << c.heard;
}

// The clef and key in force at the left edge lie on the scrolling staff: the rows of the staff's lines
// are those dark across most of the picture's width, and the clef's ink at the left edge stays within
// a few line distances of them.
void expectClefOnTheStaff(const QImage& image, const char* name)
{
    std::vector<int> lines;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        // Leaves out the left quarter, where the clef stands, and a strip at the right edge. At a
        // width of 1280 the columns 320 to 1199 are scanned, 880 in all.
        for (int x = image.width() / 4; x < image.width() * 15 / 16; ++x)
            dark += qGray(image.pixel(x, y)) < 120 ? 1 : 0;
        // The limit is half the full width, so 640 of those 880 columns must be dark. Short dark
        // runs from notes do not reach that.
        if (dark > image.width() / 2)
            lines.push_back(y);
    }
    // front() and back() must not be called on an empty list. The assertion leaves only this
    // helper, and the calling test goes on to its next picture.
    ASSERT_FALSE(lines.empty()) << name;
    // The rows were collected from top to bottom, so the first is the highest line and the last
    // the lowest.
    const int top = lines.front();
    const int bottom = lines.back();
    int onStaff = 0;
    int farAbove = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 10; x < 80; ++x) {
            if (qGray(image.pixel(x, y)) >= 120)
                continue;
            // Ink 40 to 60 rows above the top line counts for neither sum, which leaves a margin
            // for parts of the clef that reach over the staff.
            onStaff += (y >= top - 40 && y <= bottom + 40) ? 1 : 0;
            farAbove += y < top - 60 ? 1 : 0;
        }
    }
    EXPECT_GT(onStaff, 200) << name;
    // A single dark pixel further up is enough to fail.
    EXPECT_EQ(farAbove, 0) << name;
}

TEST_F(Screen, BothViewsMidSongInBothOrientationsAndEveryPositionDisplay)
{
    const struct
    {
        int option;
        int display;
        QSize size;
        const char* name;
    } cases[] = {
        {0, 0, {1280, 720}, "notation-landscape-display0"},
        {0, 1, {1280, 720}, "notation-landscape-display1"},
        {0, 2, {1280, 720}, "notation-landscape-display2"},
        {0, 3, {1280, 720}, "notation-landscape-display3"},
        {0, 0, {720, 1280}, "notation-portrait-display0"},
        {1, 0, {1280, 720}, "cave-landscape-display0"},
        {1, 1, {1280, 720}, "cave-landscape-display1"},
        {1, 2, {1280, 720}, "cave-landscape-display2"},
        {1, 3, {1280, 720}, "cave-landscape-display3"},
        {1, 0, {720, 1280}, "cave-portrait-display0"},
    };
    for (const auto& c : cases) {
        auto widget = start(ScreenTest::makeContext(c.option, c.display), c.size);
        playUntil(*widget, 5);
        const QImage image = widget->grab().toImage();
        ASSERT_TRUE(image.save(ScreenTest::outputPath(QStringLiteral("tunetrail-%1.png").arg(c.name)))) << c.name;
        // A window taller than it is wide is drawn turned by a quarter, and lastRotated records
        // this.
        EXPECT_EQ(widget->internal()->lastRotated, c.size.height() > c.size.width()) << c.name;
        // Something besides the plain background was drawn in the middle of the picture.
        int ink = 0;
        // Takes every fourth pixel in both directions, 320 * 180 = 57600 samples for these sizes,
        // so a count above 50 is a low bar that an empty background still misses.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                ink += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        EXPECT_GT(ink, 50) << c.name;
        // In an upright window the picture is turned and the staff lines run down the image, so a
        // search by rows would not find them.
        if (c.option == 0 && c.size.width() > c.size.height())
            expectClefOnTheStaff(image, c.name);
    }
}

TEST_F(Screen, RenderStackOrderPerModeAndDisplay)
{
    // Display 0 adds RenderPitch here; display 2 in the cave below adds RenderAvatarTrail instead,
    // further down in the stack.
    auto notation = start(ScreenTest::makeContext(0, 0));
    EXPECT_EQ(stackNames(*notation),
        (std::vector<QByteArray>{"RenderNotation", "RenderImages", "RenderPoints", "RenderPitch", "RenderCountdown"}));
    auto cave = start(ScreenTest::makeContext(1, 2));
    EXPECT_EQ(stackNames(*cave),
        (std::vector<QByteArray>{
            "RenderMelodyCave", "RenderAvatarTrail", "RenderImages", "RenderPoints", "RenderCountdown"}));
    // In the cave the end of the countdown swaps RenderCountdown for RenderMelody in the last
    // place and moves the game to stage 1.
    QMetaObject::invokeMethod(cave.get(), "countDownReady");
    EXPECT_EQ(stackNames(*cave),
        (std::vector<QByteArray>{
            "RenderMelodyCave", "RenderAvatarTrail", "RenderImages", "RenderPoints", "RenderMelody"}));
    EXPECT_EQ(cave->internal()->stage, 1);
    // 7 is not a valid display, yet the game still starts: the error is traced and neither a pitch
    // object nor a trail is added. The countdown is missing because it is switched off.
    auto context = ScreenTest::makeContext(0, 7);
    context->setShowCountdown(false);
    KorvTest::TraceCapture traces;
    auto invalid = start(context);
    EXPECT_EQ(stackNames(*invalid), (std::vector<QByteArray>{"RenderNotation", "RenderImages", "RenderPoints"}));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "Invalid playerPositionDisplay 7"));
}

TEST_F(Screen, StartRefusesUnknownTimingMatcherAndEmptyMelody)
{
    KorvTest::TraceCapture traces;
    // Two contexts carry a timing and a hearken value that the screen refuses; the third has a
    // sequence without notes.
    auto timing = ScreenTest::makeContext(0);
    timing->options().setTiming(2);
    auto matcher = ScreenTest::makeContext(0);
    matcher->options().setHearken(3);
    auto empty = ScreenTest::makeContext(0);
    empty->setSequence(std::make_shared<Scorebase::SequenceTrack>());
    for (const auto& context : {timing, matcher, empty}) {
        TunetrailWidget widget(TunetrailWidget::GameTypeMelody, nullptr);
        EXPECT_FALSE(widget.startGame(context));
        // A refused start must leave nothing half begun, neither a logic module nor a running
        // frame timer.
        EXPECT_FALSE(widget.gameLogicModule());
        EXPECT_FALSE(widget.internal()->frameTimer.isActive());
    }
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "Missing note locations"));
}

TEST_F(Screen, SongTimesAtTheEndAreHeldOnce)
{
    auto widget = start(ScreenTest::makeContext(0));
    auto& d = *widget->internal();
    // The end is moved forward so that the three posted times fall before it, on it and after it.
    d.lastSongTime = SongTime(3, 12.0f);
    KorvTest::TraceCapture traces;
    for (const SongTime& t : {SongTime(3, 8.0f), SongTime(3, 12.0f), SongTime(4, 0.0f)})
        ScreenTest::post(*widget, std::make_shared<GameStateSongTime>(1.0, t));
    d.updateFrame();
    // The time in bar 4 does not move the view past the end, which stays at bar 3, sixteenth 12.
    EXPECT_EQ(d.currentSongTime.bar, 3);
    EXPECT_FLOAT_EQ(d.currentSongTime.sixteenth, 12.0f);
    EXPECT_EQ(traces.count(Basalt::Trace::Debug, "Taking received time into stock"), 1);
    // Every change reaches the record of the game, shown or not.
    EXPECT_EQ(d.gameplayContext->gameplayContainer()->changes().size(), 3u);
}

TEST_F(Screen, DemoMelodyAloneKeepsNoPointsAndNoTrail)
{
    auto context = ScreenTest::makeContext(1);
    context->options().setAccompaniment(GameOptions::AccompanimentDemo);
    auto widget = start(context);
    auto& d = *widget->internal();
    EXPECT_FALSE(d.warnings.silenceWidget());
    ScreenTest::post(*widget, std::make_shared<GameStatePoints>(1.0, 0, 10.0f, 10.0f));
    ScreenTest::post(*widget, std::make_shared<GameStatePitch>(1.0, 0, 440.0f, 440.0f, 1.0f, 0.5f, true));
    d.updateFrame();
    // In a demo the posted 10 points reach neither the container nor the display, and the pitch
    // leaves no trail. The pitch event is still counted.
    EXPECT_EQ(d.gameplayContext->gameplayContainer()->points(), 0);
    EXPECT_FLOAT_EQ(d.points->total(), 0.0f);
    EXPECT_EQ(d.avatarTrail->pointCount(), 0);
    EXPECT_EQ(widget->pitchEventCount(), 1);
}

TEST_F(Screen, PointsAndWalkThroughCompletionReachTheViews)
{
    auto context = ScreenTest::makeContext(0);
    context->options().setTiming(GameOptions::TimingWalkThrough);
    auto widget = start(context);
    auto& d = *widget->internal();
    // Only a change of colour is checked later, so the test does not depend on the exact shade.
    const QColor before = d.notation->noteColor(5);
    // The index -1 names no note; the next pitch carries index 5, the note whose colour is
    // compared.
    ScreenTest::post(*widget, std::make_shared<GameStatePitch>(1.0, -1, 440.0f, 440.0f, 1.0f, 1.0f, true));
    ScreenTest::post(*widget, std::make_shared<GameStatePitch>(1.0, 5, 440.0f, 440.0f, 1.0f, 1.0f, true));
    ScreenTest::post(*widget, std::make_shared<GameStatePoints>(1.0, 5, 12.7f, 42.9f));
    d.updateFrame();
    EXPECT_NE(d.notation->noteColor(5), before);
    // The container keeps whole points, cut and not rounded, so 42.9 becomes 42. The display keeps
    // the fraction.
    EXPECT_EQ(d.gameplayContext->gameplayContainer()->points(), 42);
    EXPECT_FLOAT_EQ(d.points->total(), 42.9f);
}

TEST_F(Screen, StageTwoTwiceEndsOnceAndTheViewDriftsOn)
{
    auto widget = start(ScreenTest::makeContext(0));
    auto& d = *widget->internal();
    KorvTest::TraceCapture traces;
    ScreenTest::post(*widget, std::make_shared<GameStateStage>(10.0, 2));
    // Both changes are handled in the same frame, and the second must not start the
    // congratulations again.
    ScreenTest::post(*widget, std::make_shared<GameStateStage>(10.1, 2));
    d.updateFrame();
    EXPECT_EQ(traces.count(Basalt::Trace::Info, "startCongratulations2 # valid: 1"), 1);
    EXPECT_TRUE(d.renderStack.containsType<RenderCongratulations>());

    d.scoreWidth = 3000.0f;
    d.totalSeconds = 60.0;
    d.endScrollOffset = 0.0f;
    // 1 << 24 units of a TimeStamp are one second, so the next frame sees a step of 1 s. The view
    // drifts by scoreWidth / totalSeconds, 3000 / 60 = 50 per second, which gives 50. The
    // tolerance of 2 allows for 40 ms passing before the update.
    d.lastFrameTime = Basalt::TimeStamp::currentTime() - Basalt::TimeStamp(std::int64_t(1) << 24);
    d.updateFrame();
    EXPECT_NEAR(d.endScrollOffset, 50.0f, 2.0f);
}

TEST_F(Screen, FirstTickOnlyStoresTheTime)
{
    auto widget = start(ScreenTest::makeContext(0));
    auto& d = *widget->internal();
    // A zero time means that no frame has run yet. Taken as a real time, it would make the first
    // step enormous.
    d.lastFrameTime = Basalt::TimeStamp();
    d.updateFrame();
    EXPECT_GT(d.lastFrameTime.value(), 0);
}

TEST_F(Screen, EndScreensWithThreeAndTwoButtons)
{
    const struct
    {
        int accompaniment;
        const char* name;
        int rowButtons;
    } cases[] = {{0, "end-three-buttons", 3}, {GameOptions::AccompanimentDemo, "end-two-buttons", 2}};
    for (const auto& c : cases) {
        auto context = ScreenTest::makeContext(0);
        context->options().setAccompaniment(c.accompaniment);
        auto widget = start(context);
        playUntil(*widget, 5);
        ScreenTest::post(*widget, std::make_shared<GameStateStage>(30.0, 2));
        widget->internal()->updateFrame();
        // The congratulations time out after 2 s of frames.
        for (int i = 0; i < 30 && !widget->internal()->listButton; ++i) {
            // At most 30 steps of 0.1 s, or 3 s in all, so congratulations that do not end make
            // the test fail instead of hang.
            widget->internal()->renderStack.update(0.1f);
            QCoreApplication::processEvents();
        }
        auto& d = *widget->internal();
        ASSERT_TRUE(d.listButton) << c.name;
        ASSERT_TRUE(d.replayButton);
        // After a demo there is no next button, only list and replay.
        EXPECT_EQ(bool(d.nextButton), c.rowButtons == 3);
        EXPECT_FALSE(d.renderStack.contains(d.pitch));
        if (c.rowButtons == 2) {
            EXPECT_EQ(d.listButton->parentWidget()->objectName(), "button-background");
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(widget->grab().save(ScreenTest::outputPath(QStringLiteral("tunetrail-%1.png").arg(c.name))));
    }
}

TEST_F(Screen, ButtonRectanglesInBothOrientations)
{
    auto widget = start(ScreenTest::makeContext(0), QSize(1000, 600));
    // Called directly, so the positions can be checked without playing to the end.
    widget->internal()->showEndButtons();
    auto& d = *widget->internal();
    // The row is 60 high and ends at 552, which is 48 above the lower edge of the 600 high window.
    // The buttons start at 350, 470 and 590, so they are 120 apart.
    EXPECT_EQ(d.listButton->geometry().top(), 492);
    EXPECT_EQ(d.listButton->geometry().height(), 60);
    EXPECT_EQ(d.listButton->geometry().left(), 350);
    EXPECT_EQ(d.replayButton->geometry().left(), 470);
    EXPECT_EQ(d.nextButton->geometry().left(), 590);
    const QRect landscape = d.replayButton->geometry();
    widget->resize(600, 1000);
    QCoreApplication::processEvents();
    const QRect portrait = d.replayButton->geometry();
    EXPECT_EQ(portrait.size(), landscape.size().transposed());
    // The buttons turn with the picture, and the distance from the lower edge becomes the distance
    // from the left. For the replay button x is 600 - 492 - 60 = 48 and y is 470.
    EXPECT_EQ(portrait.topLeft(), QPoint(600 - landscape.y() - landscape.height(), landscape.x()));
}

TEST_F(Screen, BackButtonShowsOnPointerAndHidesAfterFiveSeconds)
{
    auto widget = start(ScreenTest::makeContext(0));
    auto& d = *widget->internal();
    EXPECT_FALSE(d.backButton->isVisible());
    QTest::mouseMove(widget.get(), QPoint(100, 100));
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(d.backButton->isVisible());
    // Right after the pointer was used, the check must leave the button alone.
    d.checkBackButton();
    EXPECT_TRUE(d.backButton->isVisible());
    // (51 << 24) / 10 is 5.1 s in TimeStamp units, just over the limit, so the test does not have
    // to wait.
    d.lastPointerTime = Basalt::TimeStamp::currentTime() - Basalt::TimeStamp((std::int64_t(51) << 24) / 10);
    d.checkBackButton();
    EXPECT_FALSE(d.backButton->isVisible());
}

TEST_F(Screen, ShiftRightQueuesOneJumpAndOtherKeysOnlyTrace)
{
    auto widget = start(ScreenTest::makeContext(0));
    KorvTest::TraceCapture traces;
    QTest::keyClick(widget.get(), Qt::Key_Right);
    QTest::keyClick(widget.get(), Qt::Key_Right, Qt::ControlModifier);
    auto logic = widget->gameLogic();
    // The keys only queue a jump, so one wrongly queued by the first two presses would still show
    // in the difference below.
    const double before = logic->internal()->m_songSeconds;
    QTest::keyClick(widget.get(), Qt::Key_Right, Qt::ShiftModifier);
    // 1000014 is Qt::Key_Right in hexadecimal. All three presses are traced, whether they have an
    // effect or not.
    EXPECT_EQ(traces.count(Basalt::Trace::Info, "keyPressEvent # key: 1000014 "), 3);
    // The jump is made by the logic at its next cycle.
    std::vector<float> silence(512, 0.0f);
    // One cycle of 512 samples adds about 12 ms to the jump of 10 s, hence the tolerance of 0.1.
    logic->update(silence.data(), 512);
    EXPECT_NEAR(logic->internal()->m_songSeconds - before, 10.0, 0.1);
    // The jump must be used up by now: two cycles add about 23 ms and stay below 10.1, while a
    // second jump would bring the difference to 20.
    logic->update(silence.data(), 512);
    EXPECT_LT(logic->internal()->m_songSeconds - before, 10.1);
    EXPECT_EQ(traces.count(Basalt::Trace::Info, "Fast forward to"), 1);
}

TEST_F(Screen, ClickWarningComesBeforeTheCongratulations)
{
    auto context = ScreenTest::makeContext(0);
    context->options().setClickWarning(true);
    auto widget = start(context);
    playUntil(*widget, 5);
    // Makes it look as if 12 clicks were played, with no sound here in which they could be heard.
    // It has to be set before the frame that handles stage 2, where the warning is decided.
    widget->gameLogic()->internal()->m_clicksPlayed = 12;
    ScreenTest::post(*widget, std::make_shared<GameStateStage>(30.0, 2));
    widget->internal()->updateFrame();
    auto& d = *widget->internal();
    ASSERT_TRUE(d.clickWarning);
    EXPECT_FALSE(d.renderStack.containsType<RenderCongratulations>());
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget->grab().save(ScreenTest::outputPath("tunetrail-click-warning.png")));
    // Continue starts the congratulations at once.
    emit static_cast<HearkenUI::WarningWidget*>(d.clickWarning.data())->finished();
    EXPECT_TRUE(d.renderStack.containsType<RenderCongratulations>());
}

TEST_F(Screen, ClickWarningStaysAwayWhenSwitchedOffOrWithoutCongratulations)
{
    // Both cases use the 12 clicks that bring the warning in the test above. The first switches
    // the warning off, the second leaves it on but drops the congratulations.
    const struct
    {
        bool warningFlag;
        int noCongratulations;
        bool capture;
    } cases[] = {{false, 0, false}, {true, 1, false}};
    for (const auto& c : cases) {
        auto context = ScreenTest::makeContext(0);
        context->options().setClickWarning(c.warningFlag);
        context->setNoCongratulations(c.noCongratulations);
        auto widget = start(context);
        widget->gameLogic()->internal()->m_clicksPlayed = 12;
        ScreenTest::post(*widget, std::make_shared<GameStateStage>(30.0, 2));
        widget->internal()->updateFrame();
        EXPECT_FALSE(widget->internal()->clickWarning);
        // Without congratulations the end buttons come at once.
        EXPECT_EQ(bool(widget->internal()->listButton), c.noCongratulations != 0);
    }
}

TEST_F(Screen, InterruptionRecordsAndFinishesWithActionFour)
{
    auto widget = start(ScreenTest::makeContext(0));
    KorvTest::TraceCapture traces;
    widget->interruptAndBack();
    // The flag in the container lets a game broken off be told from one played to its end.
    EXPECT_TRUE(widget->internal()->gameplayContext->gameplayContainer()->interrupted());
    EXPECT_TRUE(traces.contains(Basalt::Trace::Info, "GameWidget::gameFinished # 4"));
}

TEST_F(Screen, ReplayBuildsAFactoryForAFreshGame)
{
    auto context = ScreenTest::makeContext(0);
    auto widget = start(context);
    widget->internal()->showEndButtons();
    widget->internal()->replayButton->click();
    // The click leaves a factory in the old context, and the new game comes into being only when
    // that factory is called.
    ASSERT_TRUE(context->replayFactory());
    // The factory returns a bare pointer, and with a null parent nothing else would delete the
    // widget, so the test owns it.
    std::unique_ptr<QWidget> replay(context->replayFactory()(nullptr));
    auto* game = dynamic_cast<TunetrailWidget*>(replay.get());
    ASSERT_TRUE(game);
    // A context of its own keeps the changes and points of the old game out of the new one. The
    // logic module checked next shows that the factory has also started the game.
    EXPECT_NE(game->internal()->gameplayContext, context);
    EXPECT_TRUE(game->gameLogicModule());
}

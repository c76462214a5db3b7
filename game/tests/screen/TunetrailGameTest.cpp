// Whole games on the game screen: on the pumped offline graph with a rendering of a bundled score as
// the microphone, on a graph that refuses the game, and recorded as frames.

#include "ScreenTestSupport.h"

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/OfflineDriver.h>
#include <Basalt/SingleShotTask.h>
#include <KorvTest/TraceCapture.h>
#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameplayContainer.h>
#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/SongRenderer.h>
#include <Widgetry/IconButton.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Tunetrail;
using namespace Playfield;

namespace {

// Runs the event loop a fixed number of times, since handling one event can queue another that a
// single pass may leave behind.
void settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Covers the whole chain: the score is rendered to a file, the file is fed to the logic as the
// player's sound, and the offline driver moves the graph on as fast as the loop pumps it.
TEST(ScreenGame, AGameOnThePumpedGraphReachesTheEndButtons)
{
    QTemporaryDir dir;
    auto song = ScreenTest::loadScore();
    ASSERT_TRUE(song);
    auto synthesizer = ScorePlayer::ExampleOrchestra::seat(*song);
    ASSERT_TRUE(synthesizer);
    const QString rendering = dir.filePath("violin-melody.wav");
    ASSERT_TRUE(ScorePlayer::SongRenderer::renderToFile(song, *synthesizer, rendering));

    // Declared before the widget and so destroyed after it, which lets it also catch a box that
    // opens while the widget goes.
    ScreenTest::MessageBoxes boxes;
    // The rendering reaches the logic only; the graph's own input is silence.
    qputenv("KORVALE_IGNORE_LEVEL_PROBLEMS", "1");
    auto network = Audioweave::DSPNetwork::instance();
    auto driver = std::make_shared<Audioweave::OfflineDriver>();
    // The driver has to run before the game starts; the next test shows what happens without one.
    ASSERT_TRUE(network->startDriver(driver));
    auto context = ScreenTest::makeContext(1);
    context->options().setHearken(0);
    context->options().setTestInputFile(rendering);
    context->setWithCountdown(false);
    context->setDsp(network);
    context->setAudioSourceId(Audioweave::DSPNetwork::inCollectId());
    TunetrailWidget widget(TunetrailWidget::GameTypeMelody, nullptr);
    widget.resize(1280, 720);
    ASSERT_TRUE(widget.startGame(context));
    widget.show();
    // startGame returns before the graph has taken up its changes, and pumping must not begin
    // until they are in place.
    ASSERT_TRUE(network->waitForChanges(120000));
    auto& d = *widget.internal();
    // An upper limit for the loop: the song plus 8 s in blocks of 512 samples. A song of 20 s
    // would give 28 * 44100 / 512, cut to 2411 blocks.
    const int blocks = int((widget.gameLogic()->songDurationSeconds() + 8.0f) * 44100.0f / 512.0f);
    for (int block = 0; block < blocks && !d.listButton; block += 8) {
        // Eight blocks are 4096 samples, about 93 ms of sound. One frame and one pass of the event
        // loop follow, so that sound, screen and events advance in turn.
        driver->pump(8);
        d.updateFrame();
        // The congratulations run on frame time; pumping is faster than the wall clock.
        if (d.stage == 2)
            d.renderStack.update(0.2f);
        QCoreApplication::processEvents();
    }
    // Checked before the buttons, because a message box would explain why they are missing.
    EXPECT_TRUE(boxes.texts.isEmpty());
    ASSERT_TRUE(d.listButton);
    EXPECT_TRUE(d.nextButton);
    EXPECT_GT(context->gameplayContainer()->points(), 0);
    EXPECT_GT(widget.pitchEventCount(), 0);
    (void)widget.grab().save(ScreenTest::outputPath("tunetrail-game-end.png"));
    widget.stopGame();
    // The network and the environment variable outlive this test, so both are put back for the
    // tests that follow.
    network->stopDriver();
    qunsetenv("KORVALE_IGNORE_LEVEL_PROBLEMS");
}

TEST(ScreenGame, ARefusingGraphShowsTheMessageAndGoesBack)
{
    ScreenTest::MessageBoxes boxes;
    auto network = Audioweave::DSPNetwork::instance();
    // Makes sure that the game meets a graph without a driver, whatever ran before.
    network->stopDriver();
    KorvTest::TraceCapture traces;
    TunetrailWidget widget(TunetrailWidget::GameTypeMelody, nullptr);
    // The start itself succeeds. The refusal comes later, and only then does the message appear.
    ASSERT_TRUE(widget.startGame(ScreenTest::makeContext(0)));
    (void)network->waitForChanges(10000);
    // The result exists by now, but it still has to reach the widget through the event loop.
    settle();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts.front(), "Could not start the game. Are microphone and loudspeakers connected?");
    // The widget has no parent here, so its way back shows only in the trace.
    EXPECT_TRUE(traces.contains(Basalt::Trace::Warning, "Dialog::back"));
}

TEST(ScreenGame, AWidgetDestroyedFirstIgnoresTheLateResult)
{
    ScreenTest::MessageBoxes boxes;
    auto network = Audioweave::DSPNetwork::instance();
    network->stopDriver();
    {
        TunetrailWidget widget(TunetrailWidget::GameTypeMelody, nullptr);
        // The widget goes at the end of this block while the answer to its start is still
        // outstanding. That answer must then neither reach the deleted object nor open a box.
        ASSERT_TRUE(widget.startGame(ScreenTest::makeContext(0)));
    }
    (void)network->waitForChanges(10000);
    settle();
    EXPECT_TRUE(boxes.texts.isEmpty());
}

namespace {

// Starts a game that stores its frames, in a temporary working directory and with the frame timer
// stopped. The tests post changes and call tick() themselves, so the number of frames depends on
// their calls and not on real time.
class Capture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        // The capture directory has a relative name and is made by startGame, so the working
        // directory must change before that.
        QDir::setCurrent(dir.path());
        auto context = ScreenTest::makeContext(0);
        // startGame takes the flag from the options, so setting it later would have no effect on
        // this start.
        context->options().setCaptureFrames(true);
        widget = std::make_unique<TunetrailWidget>(TunetrailWidget::GameTypeMelody, nullptr);
        widget->resize(320, 180);
        ASSERT_TRUE(widget->startGame(context));
        widget->internal()->frameTimer.stop();
    }
    void TearDown() override
    {
        // The widget goes first, while the relative name of its capture directory still leads to
        // the right place.
        widget.reset();
        QDir::setCurrent(previous);
    }
    // The missed note with index -1 serves only to carry a time.
    void post(double time) { ScreenTest::post(*widget, std::make_shared<GameStateMissedNote>(time, -1)); }
    void heartbeat(double elapsed)
    {
        ScreenTest::post(*widget, std::make_shared<GameStateHeartbeat>(elapsed, Scorebase::SongTime()));
    }
    void tick() { widget->internal()->updateFrame(); }
    QStringList frames()
    {
        // Frames are stored by tasks that may still be running, and without waiting the last files
        // could be missing. The padded numbers make the order by name the order of the frames.
        Basalt::SingleShotTask::waitForAll();
        return QDir(widget->internal()->captureDirectory).entryList({"frame-*.jpg"}, QDir::Files, QDir::Name);
    }

    ScreenTest::MessageBoxes boxes;
    QTemporaryDir dir;
    QString previous;
    std::unique_ptr<TunetrailWidget> widget;
};

} // namespace

TEST_F(Capture, TheDirectoryIsMadeAtTheStartAndFramesAreNumberedFromOne)
{
    const QString name = widget->internal()->captureDirectory;
    EXPECT_TRUE(name.startsWith("korvale-gameplay-capture-"));
    EXPECT_TRUE(name.endsWith(QString::fromUtf8(Voicebook::Instruments::violinId().c_str())));
    EXPECT_TRUE(QFileInfo(dir.filePath(name)).isDir());
    post(0.01);
    post(0.05);
    tick();
    EXPECT_EQ(frames(), QStringList{"frame-00001.jpg"});
    // The first frame stands at 1 / 30 s, about 0.033. The change at 0.01 is delivered for it,
    // while the one at 0.05 lies beyond and stays pending; it also shows that the song has passed
    // the frame time.
    EXPECT_EQ(widget->internal()->pendingChanges.size(), 1u);
    EXPECT_NEAR(widget->internal()->captureTime, 1.0 / 30.0, 1e-9);
}

TEST_F(Capture, PacingFollowsTheSongClock)
{
    // A single change before the first frame time: delivered, and no frame until more arrive.
    post(0.02);
    tick();
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(widget->internal()->pendingChanges.empty());
    // With nothing pending, nothing shows that the song has reached the frame time, so ticks alone
    // make no frames.
    tick();
    EXPECT_TRUE(frames().isEmpty());
    // A heartbeat carries the wall clock (here far ahead): it goes at once and holds nothing back;
    // each frame shows what lies up to its own song time.
    heartbeat(50.0);
    post(0.04);
    post(0.2);
    tick();
    EXPECT_EQ(frames().size(), 1);
    // Frame 1 stands at 0.033 s, so 0.04 and 0.2 both wait. The container holds the change at 0.02
    // and the heartbeat.
    EXPECT_EQ(widget->internal()->pendingChanges.size(), 2u);
    EXPECT_EQ(widget->internal()->gameplayContext->gameplayContainer()->changes().size(), 2u);
    tick();
    EXPECT_EQ(frames().size(), 2);
    // Frame 2 stands at 0.067 s, which lets 0.04 through and leaves 0.2 waiting.
    EXPECT_EQ(widget->internal()->pendingChanges.size(), 1u);
    EXPECT_EQ(widget->internal()->gameplayContext->gameplayContainer()->changes().size(), 3u);
}

TEST_F(Capture, TheEndReportsTheFramesAndEveryHundredthIsTraced)
{
    KorvTest::TraceCapture traces;
    // One change far ahead lets each tick make a frame: 250 frames reach only 250 / 30 = 8.3 s, so
    // it stays pending throughout.
    post(100.0);
    for (int i = 0; i < 250; ++i)
        tick();
    EXPECT_EQ(frames().size(), 250);
    // The total is traced when the widget goes, so this has to come before the checks.
    widget.reset();
    EXPECT_TRUE(traces.contains(Basalt::Trace::Info, "Stored 250 frames into directory korvale-gameplay-capture-"));
    // Of 250 frames only numbers 100 and 200 are traced one by one.
    EXPECT_EQ(traces.count(Basalt::Trace::Info, "Stored capture frame"), 2);
    EXPECT_TRUE(traces.contains(Basalt::Trace::Info, "/frame-00100.jpg"));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Info, "/frame-00200.jpg"));
}

TEST(ScreenCapture, SwitchedOnAfterTheStartItMakesItsDirectoryThen)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ScreenTest::MessageBoxes boxes;
    {
        TunetrailWidget widget(TunetrailWidget::GameTypeMelody, nullptr);
        widget.setCaptureFrameSequence(true);
        ASSERT_TRUE(widget.startGame(ScreenTest::makeContext(0)));
        // The options' flag counts at the start.
        EXPECT_FALSE(widget.internal()->capture);
        // The game has started by now, so this time the switch takes effect.
        widget.setCaptureFrameSequence(true);
        // 5 s is well past the first frame time of 1 / 30 s, so a single update makes a frame.
        ScreenTest::post(widget, std::make_shared<GameStateMissedNote>(5.0, -1));
        widget.internal()->updateFrame();
        EXPECT_FALSE(widget.internal()->captureDirectory.isEmpty());
        Basalt::SingleShotTask::waitForAll();
        EXPECT_TRUE(QFileInfo(dir.filePath(widget.internal()->captureDirectory + "/frame-00001.jpg")).isFile());
    }
    QDir::setCurrent(previous);
}

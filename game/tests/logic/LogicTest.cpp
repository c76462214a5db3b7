/*
 * Drives TunetrailLogic, its GameLogicModule and SongScoringLogic by hand, without an audio graph.
 * The usual path is context, logic, setLevel, prepare, then update with blocks of samples; results
 * are read from the change fifo or through internal(). Options have to be in the context before
 * the logic is created, and prepareSynthesis has to come before prepare. The scoring tests skip
 * the audio and call the scoring methods directly through PointsFixture.
 */
#include "GameTestSupport.h"
#include "LogicProbe.h"

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/SongScoringLogic.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Audioweave/CallbackTime.h>
#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateStage.h>
#include <Signalry/AudioFileOutputUtil.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace Tunetrail;
using namespace Playfield;

namespace {

std::shared_ptr<GameplayContext> fourBarContext()
{
    // 60 quarters a minute: a bar of 4/4 lasts 4 s.
    return GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 4.0f, 69}, {1, 0.0f, 4.0f, 71}}, 4));
}

} // namespace

// The value 2 selects no logic. Each call on the empty shell then has to do nothing or return a
// neutral value, and nothing may reach the fifo.
TEST(TunetrailLogic, unknownTimingHoldsNoLogicAndEveryCallIsHarmless)
{
    auto fifo = std::make_shared<GameStateChangeFifo>();
    TunetrailLogic logic(fifo, fourBarContext(), GameOptions::Timing(2));
    EXPECT_FALSE(logic.isValid());
    logic.setLevel(0, 44100);
    logic.prepare(44100.0f);
    const float block[64] = {};
    logic.update(block, 64);
    logic.addOneTimeCallback([](TunetrailLogic_D&) {});
    logic.gameFinished();
    logic.moveToPlayStage();
    logic.disableClick();
    EXPECT_EQ(logic.stage(), 0);
    EXPECT_EQ(logic.clickDelaySeconds(), 0.0f);
    EXPECT_EQ(logic.clickStatistics().clicksPlayed, 0);
    EXPECT_EQ(logic.songDurationSeconds(), 0.0f);
    EXPECT_FALSE(logic.playCountdown());
    EXPECT_FALSE(logic.matchScoreToFFT());
    EXPECT_TRUE(GameTest::take(*fifo).empty());
}

TEST(TunetrailLogic, unknownMatcherTypeLeavesNoMatcherAndTheGameStillRuns)
{
    GameTest::prepareSynthesis();
    auto context = fourBarContext();
    // With matcher type 7 matchScoreToFFT stays null, so update must cope with a missing matcher
    // and the game stays in stage 1.
    context->options().setHearken(7);
    auto fifo = std::make_shared<GameStateChangeFifo>();
    TunetrailLogic logic(fifo, context, GameOptions::TimingFollowClick);
    logic.setLevel(1, 44100);
    EXPECT_FALSE(logic.matchScoreToFFT());
    logic.prepare(44100.0f);
    const float block[512] = {};
    logic.update(block, 512);
    EXPECT_EQ(logic.stage(), 1);
}

TEST(TunetrailLogic, statisticsAreZeroBeforePrepare)
{
    auto fifo = std::make_shared<GameStateChangeFifo>();
    TunetrailLogic logic(fifo, fourBarContext(), GameOptions::TimingFollowClick);
    logic.setLevel(0, 44100);
    // Only setLevel has run here; the statistics must be readable before prepare and give zeros.
    const ClickDelayStatistics statistics = logic.clickStatistics();
    EXPECT_EQ(statistics.clicksPlayed, 0);
    EXPECT_EQ(statistics.clicksHeard, 0);
    EXPECT_EQ(statistics.clickDelaySeconds, 0.0f);
}

TEST(TunetrailLogic, setLevelInPlayStagePostsNoStageAndTheClockStartsAtOnce)
{
    GameTest::prepareSynthesis();
    auto fifo = std::make_shared<GameStateChangeFifo>();
    TunetrailLogic logic(fifo, fourBarContext(), GameOptions::TimingFollowClick);
    logic.setLevel(1, 44100);
    logic.prepare(44100.0f);
    const float block[512] = {};
    logic.update(block, 512);
    // Starting at level 1 puts the logic straight into the play stage without a GameStateStage, so
    // a receiver cannot wait for one. There is no count-in either: after one block the song clock
    // shows 512 / 44100 s, about 0.0116 s.
    EXPECT_TRUE(GameTest::ofType<GameStateStage>(GameTest::take(*fifo)).empty());
    EXPECT_NEAR(logic.internal()->m_songSeconds, 512.0 / 44100.0, 1e-9);
}

TEST(TunetrailLogic, setLevelLeavesTheContextsTimeStructureAlone)
{
    GameTest::prepareSynthesis();
    auto context = fourBarContext();
    auto fifo = std::make_shared<GameStateChangeFifo>();
    TunetrailLogic logic(fifo, context, GameOptions::TimingFollowClick);
    logic.setLevel(1, 44100);
    logic.prepare(44100.0f);
    // The logic moves the current song time forward in a time structure of its own. If it shared
    // the context's, playing would change the song for everyone else who holds the context.
    EXPECT_NE(logic.internal()->timing(), context->timing());
    const auto before = context->timing()->currentSongTime();
    std::vector<float> block(4096, 0.0f);
    // 60 blocks of 4096 samples are 245760 samples or about 5.57 s. A bar lasts 4 s, so the
    // logic's own time has reached bar 1, counted from 0.
    for (int i = 0; i < 60; ++i)
        logic.update(block.data(), 4096);
    EXPECT_EQ(context->timing()->currentSongTime(), before);
    EXPECT_GT(logic.internal()->timing()->currentSongTime().bar, 0);
}

TEST(TunetrailLogic, oneTimeCallbacksRunOnceAndWaitWhileTheListIsBusy)
{
    GameTest::prepareSynthesis();
    auto fifo = std::make_shared<GameStateChangeFifo>();
    auto logic = std::make_shared<GameTest::ProbeFollowClick>(fifo, fourBarContext());
    logic->setLevel(1, 44100);
    logic->prepare(44100.0f);
    int runs = 0;
    logic->addOneTimeCallback([&runs](TunetrailLogic_D&) { ++runs; });
    const float block[256] = {};
    // The test thread holds the lock while another thread runs update. If update waited for it,
    // join would never return; if it ignored it, runs would already be 1.
    logic->callbackMutex().lock();
    // The audio thread only tries the lock: a busy list waits for a later block.
    std::thread audio([&] { logic->update(block, 256); });
    audio.join();
    EXPECT_EQ(runs, 0);
    logic->callbackMutex().unlock();
    // The first block after the unlock runs the callback that was left over, and the second shows
    // that it has been removed from the list.
    logic->update(block, 256);
    logic->update(block, 256);
    EXPECT_EQ(runs, 1);
}

TEST(TunetrailLogic, testInputIsReadInPlaceAndItsEndRepeats)
{
    GameTest::prepareSynthesis();
    QTemporaryDir dir;
    // The inner scope, together with close, finishes the file before the logic reads it.
    const QString path = dir.filePath("input.wav");
    {
        Signalry::AudioFileOutputUtil file(path, 1, 44100);
        ASSERT_TRUE(file.isOpen());
        std::vector<float> samples(100000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i % 100) * 0.001f;
        ASSERT_TRUE(file.handle()->writeFrames(samples.data(), int(samples.size())));
        ASSERT_TRUE(file.close());
    }
    auto context = fourBarContext();
    context->options().setTestInputFile(path);
    auto fifo = std::make_shared<GameStateChangeFifo>();
    auto logic = std::make_shared<GameTest::ProbeFollowClick>(fifo, context);
    logic->setLevel(1, 44100);
    logic->prepare(44100.0f);
    ASSERT_EQ(logic->testInput().size(), 100000u);
    const float microphone[512] = {};
    for (int i = 0; i < 200; ++i)
        logic->update(microphone, 512);
    const float* base = logic->testInput().data();
    // Addresses are compared rather than samples, which proves that play gets pointers into the
    // test input and neither a copy nor the microphone block.
    ASSERT_EQ(logic->blocks.size(), 200u);
    // Block 194 starts at 99328 and ends at 99840, still inside the 100000 samples. Block 195
    // would end at 100352, so from there on the last full block is repeated, starting at 100000 -
    // 512 = 99488.
    for (int i = 0; i <= 194; ++i)
        ASSERT_EQ(logic->blocks[size_t(i)] - base, 512 * i) << i;
    for (int i = 195; i < 200; ++i)
        ASSERT_EQ(logic->blocks[size_t(i)] - base, 99488) << i;
}

TEST(TunetrailLogic, testInputShorterThan44000SamplesIsRefused)
{
    GameTest::prepareSynthesis();
    QTemporaryDir dir;
    // The two lengths sit on either side of the limit: 44000 samples are just enough, 43999 leave
    // the test input empty.
    for (const int length : {44000, 43999}) {
        const QString path = dir.filePath(QString("input-%1.wav").arg(length));
        {
            Signalry::AudioFileOutputUtil file(path, 1, 44100);
            std::vector<float> samples(size_t(length), 0.1f);
            ASSERT_TRUE(file.handle()->writeFrames(samples.data(), length));
        }
        auto context = fourBarContext();
        context->options().setTestInputFile(path);
        TunetrailLogic logic(std::make_shared<GameStateChangeFifo>(), context, GameOptions::TimingFollowClick);
        logic.setLevel(1, 44100);
        logic.prepare(44100.0f);
        EXPECT_EQ(logic.internal()->testInput().size(), length == 44000 ? 44000u : 0u) << length;
    }
}

TEST(TunetrailLogic, recordingTitleKeepsOnlySafeCharacters)
{
    struct Case
    {
        const char* title;
        const char* expected;
    };
    // Each character that is not kept becomes one dash, so the six characters of "../../" give six
    // dashes. Letters outside ASCII, underscores and dashes stay, and an empty title gets a name
    // so that the file name does not start with nothing.
    const Case cases[] = {{"Twinkle Twinkle", "Twinkle-Twinkle"}, {"../../etc/passwd", "------etc-passwd"},
        {"a_b-c", "a_b-c"}, {"", "untitled"}, {"Für Elise", "Für-Elise"}};
    // fromUtf8 makes the ü one character; read byte by byte it would count as two.
    for (const Case& c : cases)
        EXPECT_EQ(TunetrailLogic_D::recordingTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.expected))
            << c.title;
}

TEST(TunetrailLogic, recordingIsWrittenIntoTheRecordingsFolderAndClosedAtTheEnd)
{
    GameTest::prepareSynthesis();
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The recordings folder is looked up relative to the working directory, so the test moves into
    // a temporary one.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto context = GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 4.0f, 69}}, 1, 240.0f));
    context->setExerciseTitle("Twinkle Twinkle");
    context->options().setRecordGameplay(true);
    TunetrailLogic logic(std::make_shared<GameStateChangeFifo>(), context, GameOptions::TimingFollowClick);
    logic.setLevel(1, 44100);
    logic.prepare(44100.0f);
    EXPECT_TRUE(logic.internal()->isRecording());
    // The song lasts 1 s and each block 0.1 s, so 20 blocks are twice what is needed to reach
    // stage 2.
    std::vector<float> block(4410, 0.01f);
    for (int i = 0; i < 20 && logic.stage() != 2; ++i)
        logic.update(block.data(), 4410);
    EXPECT_EQ(logic.stage(), 2);
    EXPECT_FALSE(logic.internal()->isRecording());
    // The logic stops recording at once, but the file handler closes the file on its own schedule.
    // The folder is listed only after that.
    ASSERT_TRUE(Audioweave::AudioFileHandler::instance()->waitUntilClosed(10000));
    const QStringList files = QDir("gameplay-recordings").entryList({"Twinkle-Twinkle-*.wav"});
    EXPECT_EQ(files.size(), 1);
    // Leaves the temporary folder before QTemporaryDir removes it at the end of the scope.
    QDir::setCurrent(previous);
}

TEST(GameLogicModule, idsCountUpWithFourDigitsAtLeast)
{
    EXPECT_EQ(GameLogicModule::moduleId(1), QByteArray("game-logic-module-0001"));
    EXPECT_EQ(GameLogicModule::moduleId(9999), QByteArray("game-logic-module-9999"));
    EXPECT_EQ(GameLogicModule::moduleId(10000), QByteArray("game-logic-module-10000"));
    GameLogicModule first;
    GameLogicModule second;
    // The prefix "game-logic-module-" has 18 characters, so mid(18) leaves the digits. The number
    // depends on how many modules the process has made before, hence the comparison with a + 1
    // instead of a fixed id.
    const int a = first.id().mid(18).toInt();
    EXPECT_EQ(second.id(), GameLogicModule::moduleId(a + 1));
}

TEST(GameLogicModule, preparesOneInputNoOutputAndOperatesUntilStopped)
{
    GameTest::prepareSynthesis();
    auto fifo = std::make_shared<GameStateChangeFifo>();
    auto logic = std::make_shared<TunetrailLogic>(fifo, fourBarContext(), GameOptions::TimingFollowClick);
    logic->setLevel(1, 44100);
    GameLogicModule module;
    module.setGameLogic(logic);
    EXPECT_FALSE(module.operating());
    // prepare takes both counts by reference and overwrites them. They start at 4 and 2 so that
    // the 1 and 0 below can only come from the module.
    int inputs = 4;
    int outputs = 2;
    EXPECT_TRUE(module.prepare(inputs, outputs));
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(outputs, 0);
    EXPECT_TRUE(module.operating());
    float samples[256] = {};
    float* in[] = {samples};
    // With no outputs, process gets a null output array and must not touch it. The advancing song
    // clock shows that the samples reached the logic.
    module.process(in, nullptr, 256, Audioweave::CallbackTime{});
    EXPECT_GT(logic->internal()->m_songSeconds, 0.0);
    EXPECT_TRUE(module.stop());
    EXPECT_FALSE(module.operating());
}

namespace {

// A prepared game in the play stage whose scoring can be called directly. Multiplier, reduction
// and speed are set before the logic is created, as it may read them from then on.
struct PointsFixture
{
    std::shared_ptr<GameStateChangeFifo> fifo = std::make_shared<GameStateChangeFifo>();
    std::shared_ptr<GameplayContext> context = fourBarContext();
    std::shared_ptr<TunetrailLogic> logic;

    PointsFixture(float multiplier = 1.0f, float speed = 1.0f, bool reduction = false)
    {
        GameTest::prepareSynthesis();
        context->setPointMultiplier(multiplier);
        context->setPointReduction(reduction);
        (void)context->options().setSpeedFactor(speed);
        logic = std::make_shared<TunetrailLogic>(fifo, context, GameOptions::TimingFollowClick);
        logic->setLevel(1, 44100);
        logic->prepare(44100.0f);
        // Throws away whatever setLevel and prepare posted, so that a test sees only the changes
        // it causes.
        GameTest::take(*fifo);
    }
    // The cast holds for the logic made here, whose scoring is a SongScoringLogic.
    SongScoringLogic& scoring() { return static_cast<SongScoringLogic&>(*logic->internal()->scoring()); }
    // Empties the fifo and drops all other changes with it; a test that needs further types takes
    // the list itself.
    std::vector<std::shared_ptr<GameStatePoints>> points()
    {
        return GameTest::ofType<GameStatePoints>(GameTest::take(*fifo));
    }
};

} // namespace

TEST(SongScoringLogic, noteStartPointsLieBetweenASixthAndTwoThirds)
{
    PointsFixture fixture(2.0f);
    fixture.scoring().sendPlayerNoteOn(0, 1.0f, 1.0f, 0.0f, 0.0f);
    fixture.scoring().sendPlayerNoteOn(1, 0.0f, 0.0f, 0.0f, 0.0f);
    const auto points = fixture.points();
    ASSERT_EQ(points.size(), 2u);
    // The best start earns 0.666666 and the worst 0.1666665, each times the multiplier 2: about
    // 1.3333 and 0.3333. total is the running sum, about 1.6667 after the second note.
    EXPECT_NEAR(points[0]->points(), 2.0f * 0.666666f, 1e-5);
    EXPECT_NEAR(points[1]->points(), 2.0f * 0.1666665f, 1e-5);
    EXPECT_NEAR(points[1]->total(), 2.0f * (0.666666f + 0.1666665f), 1e-5);
}

TEST(SongScoringLogic, multiplierFallsWithReductionAndSlowSpeed)
{
    struct Case
    {
        float speed;
        bool reduction;
        float multiplier;
    };
    // Playing faster earns no bonus, while half speed costs more than half of the points.
    // Reduction takes a further quarter and multiplies with the speed factor: 0.3078 * 0.75 is
    // about 0.2308.
    for (const Case c : {Case{1.0f, false, 1.0f}, Case{1.5f, false, 1.0f}, Case{0.5f, false, 0.3078f},
             Case{0.5f, true, 0.2308f}, Case{1.0f, true, 0.75f}}) {
        PointsFixture fixture(1.0f, c.speed, c.reduction);
        EXPECT_NEAR(fixture.logic->internal()->pointMultiplier(), c.multiplier, 1e-4) << c.speed << " " << c.reduction;
    }
}

TEST(SongScoringLogic, overrideReplacesTheContextsMultiplier)
{
    GameTest::prepareSynthesis();
    auto context = fourBarContext();
    context->setPointMultiplier(3.0f);
    context->options().setPointMultiplierOverride(0.5f);
    TunetrailLogic logic(std::make_shared<GameStateChangeFifo>(), context, GameOptions::TimingFollowClick);
    // The override wins outright; a product of the two would be 1.5. The value is already
    // available without setLevel or prepare.
    EXPECT_FLOAT_EQ(logic.internal()->pointMultiplier(), 0.5f);
}

TEST(SongScoringLogic, tremoloAndPitchPoints)
{
    PointsFixture fixture;
    fixture.scoring().sendPlayerTremolo(0, 0.0f, 0.0f, 5.0f);
    fixture.scoring().sendPlayerPitch(0, 440.0f, 440.0f, 1.0f, 0.0f, 0.0f, true);
    fixture.scoring().sendPlayerPitch(0, 440.0f, 440.0f, 1.0f, 0.5f, 0.0f, true);
    // Taken once and filtered twice, since taking empties the fifo. Both pitch readings are posted
    // as GameStatePitch, but only the one with weight 0.5 adds points, 0.5 * 0.333334 or about
    // 0.1667; the other entry in points comes from the tremolo.
    const auto changes = GameTest::take(*fixture.fifo);
    const auto points = GameTest::ofType<GameStatePoints>(changes);
    EXPECT_EQ(GameTest::ofType<GameStatePitch>(changes).size(), 2u);
    ASSERT_EQ(points.size(), 2u); // the weight-0 reading earns nothing
    EXPECT_NEAR(points[0]->points(), 0.075f, 1e-6);
    EXPECT_NEAR(points[1]->points(), 0.5f * 0.333334f, 1e-6);
}

TEST(SongScoringLogic, nonFiniteAmountsLeaveTheTotalAlone)
{
    PointsFixture fixture;
    fixture.scoring().sendPlayerNoteOn(0, 1.0f, 1.0f, 0.0f, 0.0f);
    // A single NaN or infinity added to a running total would spoil every later value. Both are
    // tried because they behave differently in comparisons: any order test with NaN is false,
    // while infinity passes a check for being positive.
    fixture.scoring().sendPlayerPitch(0, 440.0f, 440.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, true);
    fixture.scoring().sendPlayerPitch(0, 440.0f, 440.0f, 1.0f, std::numeric_limits<float>::infinity(), 0.0f, true);
    const auto points = fixture.points();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(fixture.scoring().totalPoints(), 0.666666f, 1e-5);
}

TEST(SongScoringLogic, heartbeatsEveryFiveSecondsOfAudio)
{
    PointsFixture fixture;
    std::vector<int> blocksWithHeartbeat;
    // Five seconds are 220500 samples. 430 blocks of 512 give 220160, 431 give 220672, so the
    // first heartbeat comes with block 431 and the second with 862. Emptying the fifo in every
    // round ties each heartbeat to its block.
    for (int block = 1; block <= 900; ++block) {
        fixture.scoring().sendHeartbeat(512);
        if (!GameTest::ofType<GameStateHeartbeat>(GameTest::take(*fixture.fifo)).empty())
            blocksWithHeartbeat.push_back(block);
    }
    EXPECT_EQ(blocksWithHeartbeat, (std::vector<int>{431, 862}));
}

TEST(TunetrailLogic, openStringExercisesRelaxThePitchOnlyForTheRealMatcher)
{
    GameTest::prepareSynthesis();
    struct Case
    {
        int matcher;
        float range;
    };
    // Matcher 0 is the real one and gets the range 0.99; the fake matcher 1 stays at 0.4 with the
    // same song.
    for (const Case c : {Case{0, 0.99f}, Case{1, 0.4f}}) {
        // The violin's open strings G3, D4, A4, E5.
        auto context = GameTest::makeContext(GameTest::makeSong(
            {{0, 0.0f, 4.0f, 55}, {0, 4.0f, 4.0f, 62}, {0, 8.0f, 4.0f, 69}, {0, 12.0f, 4.0f, 76}}, 2));
        // Guards the test's own premise: with any other note in the song, the wider range would
        // not be expected.
        ASSERT_TRUE(context->sequence()->containsOnlyOpenStringNotes(context->instrument()));
        context->options().setHearken(c.matcher);
        TunetrailLogic logic(std::make_shared<GameStateChangeFifo>(), context, GameOptions::TimingFollowClick);
        logic.setLevel(1, 44100);
        logic.prepare(44100.0f);
        EXPECT_FLOAT_EQ(logic.internal()->notes().perfectPitchRangeRelative(), c.range) << c.matcher;
    }
}

TEST(TunetrailLogic, eachGameNumbersItsSynthesizerAndCompressorModules)
{
    GameTest::prepareSynthesis();
    QByteArray ids[2];
    for (QByteArray& id : ids) {
        auto context = fourBarContext();
        // The metronome makes prepare create the synthesizer module, even with no DSPNetwork in
        // the context.
        context->options().setAccompaniment(GameOptions::AccompanimentMetronome);
        TunetrailLogic logic(std::make_shared<GameStateChangeFifo>(), context, GameOptions::TimingFollowClick);
        logic.setLevel(1, 44100);
        logic.prepare(44100.0f);
        ASSERT_TRUE(logic.synthModule());
        id = logic.synthModule()->id();
    }
    ASSERT_TRUE(ids[0].startsWith("tunetrail-synth-"));
    // The prefix has 16 characters, so mid(16) leaves the number. The first logic is gone before
    // the second is created, yet its number is not used again.
    EXPECT_EQ(ids[1], "tunetrail-synth-" + QByteArray::number(ids[0].mid(16).toInt() + 1));
}

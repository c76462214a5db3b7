/*
 * Runs a simulated flawless player through a short song and checks what the run leaves in its
 * context: the changes and points in the gameplay container and the options it ends with. Each
 * test prepares the synthesis, builds a context and hands it to runPerfectPerformance, which has
 * played the whole song when it returns. An estimate for a live game runs on a copy of the
 * context, so that the game itself stays untouched.
 */
#include "GameTestSupport.h"

#include <Tunetrail/TunetrailLogic.h>

#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameplayContainer.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tunetrail;
using namespace Playfield;

namespace {

// 2/4 at 60 quarters a minute: a bar lasts 2 s.
std::shared_ptr<GameplayContext> tenSecondContext()
{
    // Five bars of 2 s make the 10 s that the first test asserts before it relies on them.
    return GameTest::makeContext(GameTest::makeSong(
        {{0, 0.0f, 4.0f, 69}, {1, 0.0f, 4.0f, 71}, {2, 0.0f, 4.0f, 72}, {3, 0.0f, 8.0f, 74}}, 5, 60.0f, 2, 4));
}

bool finished(const GameplayContainer& container)
{
    // A run that stops short leaves no stage 2 change, so this tells a song played to its end from
    // one cut off.
    for (const auto& change : container.changes()) {
        if (auto stage = std::dynamic_pointer_cast<GameStateStage>(change); stage && stage->stage() == 2)
            return true;
    }
    return false;
}

} // namespace

TEST(PerfectPerformance, playsTheSongInBlocksOfFiftyAndEnds)
{
    GameTest::prepareSynthesis();
    auto context = tenSecondContext();
    ASSERT_NEAR(context->timing()->songDurationSeconds(), 10.0, 1e-9);
    TunetrailLogic::runPerfectPerformance(context, 1.0f);
    const GameplayContainer& container = *context->gameplayContainer();
    // 8820 blocks of 50 samples are 10 s of audio: heartbeats at 5 and 10 s.
    const auto heartbeats = GameTest::ofType<GameStateHeartbeat>(container.changes());
    ASSERT_GE(heartbeats.size(), 1u);
    // Time advances in blocks, hence the tolerance of one block: 50 / 44100 is about 1.1 ms.
    EXPECT_NEAR(heartbeats[0]->time(), 5.0, 50.0 / 44100.0);
    EXPECT_TRUE(finished(container));
    EXPECT_GT(container.points(), 0);
    EXPECT_EQ(context->options().hearkenType(), 1);
    EXPECT_EQ(context->options().accompaniment(), 0);
    EXPECT_EQ(context->options().timing(), int(GameOptions::TimingFollowClick));
    EXPECT_FLOAT_EQ(context->options().pointMultiplierOverride(), 1.0f);
}

TEST(PerfectPerformance, belowTheWrittenSpeedTheBlocksCoverTheLongerSong)
{
    GameTest::prepareSynthesis();
    auto full = tenSecondContext();
    TunetrailLogic::runPerfectPerformance(full, 1.0f);
    auto slow = tenSecondContext();
    // At half speed the 10 s song lasts 20 s, or 17640 blocks of 50 samples. A block count taken
    // from the written length would stop halfway, and finished() would be false.
    ASSERT_TRUE(slow->options().setSpeedFactor(0.5f));
    TunetrailLogic::runPerfectPerformance(slow, 1.0f);
    EXPECT_TRUE(finished(*slow->gameplayContainer()));
    // Slower playing earns about 0.31 of the points.
    EXPECT_GT(slow->gameplayContainer()->points(), 0);
    EXPECT_LT(slow->gameplayContainer()->points(), full->gameplayContainer()->points());
}

TEST(PerfectPerformance, anEmptySongRunsNoBlocks)
{
    GameTest::prepareSynthesis();
    auto context = GameTest::makeContext(GameTest::makeSong({}, 0));
    TunetrailLogic::runPerfectPerformance(context, 1.0f);
    // With no blocks there is not even a stage 2 change, so finished() would be false for an empty
    // song.
    EXPECT_TRUE(context->gameplayContainer()->changes().empty());
    EXPECT_EQ(context->gameplayContainer()->points(), 0);
}

TEST(PerfectPerformance, theEstimateLeavesTheLiveContextAloneAndRepeatsItself)
{
    GameTest::prepareSynthesis();
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Recordings would go to a folder below the working directory, so the test works in an empty
    // temporary one.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto live = tenSecondContext();
    // Accompaniment and hearken are set away from the values a run ends with, so anything leaking
    // back into the live context shows in the checks below.
    live->options().setAccompaniment(GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano);
    live->options().setRecordGameplay(true);
    live->options().setTestInputFile(dir.filePath("missing.wav"));
    live->options().setHearken(0);
    ASSERT_TRUE(live->options().setSpeedFactor(0.5f));
    const auto timeBefore = live->timing()->currentSongTime();

    int estimates[2] = {};
    for (int& estimate : estimates) {
        // Each round starts from a new copy, so equal points mean that nothing is carried over
        // from one run to the next.
        auto copy = live->copy();
        TunetrailLogic::runPerfectPerformance(copy, 1.0f);
        estimate = copy->gameplayContainer()->points();
        EXPECT_TRUE(finished(*copy->gameplayContainer())) << "ends at speed 0.5";
    }
    EXPECT_GT(estimates[0], 0);
    EXPECT_EQ(estimates[0], estimates[1]);

    EXPECT_EQ(live->options().accompaniment(), GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano);
    EXPECT_EQ(live->options().hearkenType(), 0);
    EXPECT_TRUE(live->options().recordGameplay());
    EXPECT_TRUE(live->gameplayContainer()->changes().empty());
    EXPECT_EQ(live->gameplayContainer()->points(), 0);
    EXPECT_EQ(live->timing()->currentSongTime(), timeBefore);
    // Nothing recorded.
    EXPECT_FALSE(QDir("gameplay-recordings").exists());
    // The working directory belongs to the whole process, so it is put back for later tests, and
    // before dir removes its folder.
    QDir::setCurrent(previous);
}

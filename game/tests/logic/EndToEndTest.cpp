// A whole game on the offline driver, pumped: the bundled violin melody, rendered by the score
// player, is the game's test input and the real matcher listens to it.

#include "GameTestSupport.h"
#include "LogicProbe.h"

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/OfflineDriver.h>
#include <KorvTest/AllocationCounter.h>
#include <Playfield/GameStateChangeLogger.h>
#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameplayContainer.h>
#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/ScoreFile.h>
#include <ScorePlayer/SongRenderer.h>
#include <Signalry/AudioFileOutputUtil.h>
#include <Toneforge/Synthesizer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace Tunetrail;
using namespace Playfield;

namespace {

const QString melodyPath = QStringLiteral(KORV_SCORES_DIR "/violin-melody.musicxml");

// Reads the file anew on each call, so no two callers share a song. A failed load is reported by a
// non-fatal check and returns null, since a fatal one cannot be used in a function with a return
// value.
std::shared_ptr<Scorebase::Song> loadMelody()
{
    QString error;
    auto song = ScorePlayer::ScoreFile::load(melodyPath, &error);
    EXPECT_TRUE(song) << error.toStdString();
    return song;
}

// Takes a copy, because sorting reorders it. An even count gives the upper of the two middle
// values, so 1, 2, 3, 4 gives 3; an empty list gives 0, which fails the quality checks.
float median(std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What play() gathers from one game, copied out so that tests can judge it after the game and the
// driver are gone.
struct Result
{
    size_t timedNotes = 0;
    // Indices of notes, kept as sets so that several changes for one note count once.
    std::set<int> played;
    std::set<int> missed;
    // One entry per played note, taken from the first change that reports it; later changes for
    // the same note add nothing.
    std::vector<float> timingQualities;
    std::vector<float> pitchQualities;
    int pointChanges = 0;
    // Total carried by the last points change, kept as a second figure to hold against the
    // container's points.
    float lastTotal = 0.0f;
    int containerPoints = 0;
    int loggerPoints = 0;
    bool finished = false;
};

// Renders the melody once for the whole suite. The tests share the sound files, but each game gets
// its own context, fifo and logic.
class MelodyGame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GameTest::prepareSynthesis();
        // Held by pointer so that TearDownTestSuite can remove the directory and both sound files
        // at a set moment, not during static destruction.
        s_dir = new QTemporaryDir;
        auto song = loadMelody();
        ASSERT_TRUE(song);
        auto synthesizer = ScorePlayer::ExampleOrchestra::seat(*song);
        ASSERT_TRUE(synthesizer);
        s_rendering = s_dir->filePath("violin-melody.wav");
        ASSERT_TRUE(ScorePlayer::SongRenderer::renderToFile(song, *synthesizer, s_rendering));
        s_silence = s_dir->filePath("silence.wav");
        Signalry::AudioFileOutputUtil file(s_silence, 1, 44100);
        // As many zeros as the score has rendered frames, so the silent input lasts as long as the
        // melody and the two games differ in what is heard, not in length.
        std::vector<float> zeros(size_t(ScorePlayer::SongRenderer::frameCount(*song)), 0.0f);
        ASSERT_TRUE(file.handle()->writeFrames(zeros.data(), int(zeros.size())));
        // Closed here, before a game opens the file, and checked, because buffered samples may not
        // be written until then.
        ASSERT_TRUE(file.close());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Hearken and accompaniment are off, so the test input file is what the matcher has to judge.
    // An empty path serves the estimate, which needs no recording.
    static std::shared_ptr<GameplayContext> gameContext(const QString& input)
    {
        auto song = loadMelody();
        auto context = GameTest::makeContext(song);
        context->setInstrument(Voicebook::Instruments::violinId());
        context->options().setHearken(0);
        context->options().setAccompaniment(0);
        context->options().setTiming(GameOptions::TimingFollowClick);
        context->options().setTestInputFile(input);
        return context;
    }

    // Runs one game from start to finish on the calling thread's pumping. The driver starts first
    // because the logic's level takes the network's sample rate; the logic is then wrapped in a
    // module and connected to the network's input before the first block is pumped.
    static Result play(const QString& input)
    {
        Result result;
        auto network = Audioweave::DSPNetwork::instance();
        auto driver = std::make_shared<Audioweave::OfflineDriver>();
        EXPECT_TRUE(network->startDriver(driver));
        auto context = gameContext(input);
        context->setDsp(network);
        auto fifo = std::make_shared<GameStateChangeFifo>();
        fifo->reserve(1 << 16);
        GameStateChangeLogger logger(fifo);
        auto logic = std::make_shared<TunetrailLogic>(fifo, context, GameOptions::TimingFollowClick);
        logic->setLevel(1, network->sampleRate());
        auto module = std::make_shared<GameLogicModule>();
        module->setGameLogic(logic);
        auto item = std::make_shared<Audioweave::DSPNetwork::Item>(true);
        item->setModule(module);
        item->addConnection(Audioweave::DSPNetwork::NewConnection(network->inCollectId(), module->id(), 0, 0));
        (void)network->addModule(item);
        // Adding a module takes effect later, so the pumping waits until the network has taken it
        // in. Blocks pumped earlier could pass without the game.
        EXPECT_TRUE(network->waitForChanges(120000));
        GameplayContainer& container = *context->gameplayContainer();
        // Song length plus 5 s, in blocks of 512 frames: a song of 60 s would get 65 * 44100 / 512
        // = 5598 blocks. A game that never ends stops there and is reported as not finished.
        const int blockLimit = int((logic->songDurationSeconds() + 5.0f) * 44100.0f / 512.0f);
        for (int block = 0; block < blockLimit && logic->stage() != 2; ++block) {
            // One block at a time, with the fifo emptied after each, so that it need not hold the
            // whole game and the loop stops with the block that reaches stage 2.
            driver->pump(1);
            logger.getNewEventsFromFifo(container);
        }
        // Picks up anything still in the fifo before the totals are read.
        logger.getNewEventsFromFifo(container);
        container.setPoints(logger.pointTotal());
        result.finished = logic->stage() == 2;
        result.timedNotes = logic->internal()->timedNotes().size();
        for (const auto& change : container.changes()) {
            if (auto note = std::dynamic_pointer_cast<GameStatePlayerNote>(change)) {
                // insert().second is true the first time an index is seen, which keeps the quality
                // lists at one value per note.
                if (result.played.insert(note->noteIndex()).second) {
                    result.timingQualities.push_back(note->timingQuality());
                    result.pitchQualities.push_back(note->pitchQuality());
                }
            } else if (auto missed = std::dynamic_pointer_cast<GameStateMissedNote>(change)) {
                result.missed.insert(missed->noteIndex());
            } else if (auto points = std::dynamic_pointer_cast<GameStatePoints>(change)) {
                ++result.pointChanges;
                result.lastTotal = points->total();
            }
        }
        result.containerPoints = container.points();
        result.loggerPoints = logger.pointTotal();
        // The module is marked done while the network still runs, and the driver stops after that,
        // which leaves the shared network instance free for the next test's driver.
        Audioweave::DSPNetwork::markDone(module);
        network->stopDriver();
        return result;
    }

    static QTemporaryDir* s_dir;
    static QString s_rendering;
    static QString s_silence;
};

QTemporaryDir* MelodyGame::s_dir = nullptr;
QString MelodyGame::s_rendering;
QString MelodyGame::s_silence;

} // namespace

TEST_F(MelodyGame, aRenderedMelodyIsHeardPlayedWellAndEarnsItsPoints)
{
    const Result result = play(s_rendering);
    ASSERT_TRUE(result.finished);
    // Also guards the division below, which would have no meaning without timed notes.
    ASSERT_GT(result.timedNotes, 0u);
    const double playedShare = double(result.played.size()) / double(result.timedNotes);
    const float timing = median(result.timingQualities);
    const float pitch = median(result.pitchQualities);
    std::printf("violin melody: %zu of %zu timed notes played (%.1f%%), median timing quality %.3f, median pitch "
                "quality %.3f, %zu missed, points %d\n",
        result.played.size(), result.timedNotes, 100.0 * playedShare, double(timing), double(pitch),
        result.missed.size(), result.containerPoints);
    EXPECT_GE(playedShare, 0.95);
    EXPECT_GE(timing, 0.9f);
    EXPECT_GE(pitch, 0.9f);
    EXPECT_GT(result.pointChanges, 0);
    EXPECT_GT(result.containerPoints, 0);
    // The last total is a float and the container's points are whole, so the fraction is cut off
    // before comparing.
    EXPECT_EQ(result.containerPoints, int(result.lastTotal));
    EXPECT_EQ(result.containerPoints, result.loggerPoints);

    // What the estimate gives for the same score: the most a game can earn.
    auto estimateContext = gameContext(QString());
    TunetrailLogic::runPerfectPerformance(estimateContext, 1.0f);
    const int estimate = estimateContext->gameplayContainer()->points();
    std::printf("violin melody: estimate (perfect performance) %d points\n", estimate);
    // The comparison is not strict: a rendering played without a flaw may earn as much as the
    // estimate, but never more.
    EXPECT_GE(estimate, result.containerPoints);
}

TEST_F(MelodyGame, silenceEarnsNothingAndMissesEveryNote)
{
    const Result result = play(s_silence);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.pointChanges, 0);
    EXPECT_EQ(result.containerPoints, 0);
    EXPECT_TRUE(result.played.empty());
    // Both sides count distinct notes: the missed indices are a set, so a note reported twice
    // could not make up for one left out.
    EXPECT_EQ(result.missed.size(), result.timedNotes);
}

TEST_F(MelodyGame, theAudioThreadAllocatesNothingAfterTheFirstBlock)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    auto context = gameContext(s_rendering);
    // Clicks all through, so that every path of a block runs.
    context->options().setAccompaniment(GameOptions::AccompanimentMetronome);
    auto fifo = std::make_shared<GameStateChangeFifo>();
    fifo->reserve(1 << 14);
    auto logic = std::make_shared<GameTest::ProbeFollowClick>(fifo, context);
    // Stage 1 leaves out the count-in, and this logic is driven directly, with no network or
    // driver whose own allocations could be counted.
    logic->setLevel(1, 44100);
    logic->prepare(44100.0f);
    // Outside the logic, two engines still allocate on first use: the synthesizer gives a voice its
    // overtone buffer the first time the voice sounds, and the silencer layer keeps its stop bands
    // in growing lists. The first is warmed up here by sounding every click voice once; the second
    // is left out of this count.
    for (int i = 0; i < 64; ++i)
        logic->playClick(i);
    logic->dropSilencer();
    // The probe's own list gets room for more than the 3001 blocks run here, so that recording a
    // block does not show up as an allocation.
    logic->blocks.reserve(4096);
    std::vector<std::shared_ptr<GameStateChange>> changes;
    changes.reserve(1 << 14);
    const float microphone[512] = {};
    // The first block runs outside the count, since the promise holds from the second one on. Its
    // changes are thrown away.
    logic->update(microphone, 512);
    fifo->takeAllChanges(changes);
    changes.clear();
    int allocations = 0;
    int blocks = 0;
    // 3000 blocks are about 34.8 s of sound. The cap ends a game that hangs, and the stage check
    // after the loop then fails.
    for (; blocks < 3000 && logic->stage() != 2; ++blocks) {
        {
            // The inner scope limits counting to update(); emptying the fifo belongs to the
            // receiving side and is not held to the rule.
            KorvTest::AllocationCounter counter;
            logic->update(microphone, 512);
            allocations += counter.count();
        }
        fifo->takeAllChanges(changes);
        changes.clear();
    }
    EXPECT_EQ(logic->stage(), 2) << "the game's end is counted too";
    // 64 clicks come from the warm-up above, so more than ten must have sounded in the game itself
    // for the click path to count as covered.
    EXPECT_GT(logic->clickStatistics().clicksPlayed, 64 + 10);
    EXPECT_EQ(allocations, 0) << "in " << blocks << " blocks";
}

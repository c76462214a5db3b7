/*
 * Plays very short games to their end and checks what they leave behind: applause in the sample
 * player, synthesizer modules marked done, and the final pitch counts. GraphGame wires a
 * TunetrailLogic into the DSPNetwork through a GameLogicModule, and a test moves the game on by
 * pumping the offline driver block by block. One test has no network at all and calls setLevel,
 * prepare and update on the logic itself, in that order.
 */
#include "GameTestSupport.h"

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleSamplePlayer.h>
#include <Audioweave/OfflineDriver.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStateStage.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <gtest/gtest.h>

using namespace Tunetrail;
using namespace Playfield;

namespace {

struct GraphGame
{
    std::shared_ptr<Audioweave::DSPNetwork> network = Audioweave::DSPNetwork::instance();
    std::shared_ptr<Audioweave::OfflineDriver> driver = std::make_shared<Audioweave::OfflineDriver>();
    std::shared_ptr<GameStateChangeFifo> fifo = std::make_shared<GameStateChangeFifo>();
    std::shared_ptr<TunetrailLogic> logic;
    std::shared_ptr<GameLogicModule> module = std::make_shared<GameLogicModule>();

    explicit GraphGame(int accompaniment)
    {
        GameTest::prepareSynthesis();
        GameDataPaths::setAssetRoot(QStringLiteral(KORV_ASSETS_DIR));
        // A constructor cannot use the ASSERT_ macros, which return from the function, hence
        // EXPECT_. The driver must be started before setLevel below asks the network for its
        // sample rate.
        EXPECT_TRUE(network->startDriver(driver));
        // One bar of 4/4 at 240 quarters a minute: 1 s, played perfectly by the fake matcher.
        auto context = GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 8.0f, 69}, {0, 8.0f, 8.0f, 71}}, 1, 240.0f));
        context->options().setAccompaniment(accompaniment);
        context->setDsp(network);
        logic = std::make_shared<TunetrailLogic>(fifo, context, GameOptions::TimingFollowClick);
        logic->setLevel(1, network->sampleRate());
        module->setGameLogic(logic);
        auto item = std::make_shared<Audioweave::DSPNetwork::Item>(true);
        item->setModule(module);
        item->addConnection(Audioweave::DSPNetwork::NewConnection(network->inCollectId(), module->id(), 0, 0));
        (void)network->addModule(item);
        EXPECT_TRUE(network->waitForChanges(120000));
    }
    ~GraphGame()
    {
        // The members are still alive here, so the module is marked done and the driver stopped
        // before anything is released. Stopping the samples keeps one game's applause out of the
        // next game's playingCount.
        Audioweave::DSPNetwork::markDone(module);
        network->samplePlayer()->stopAll();
        network->stopDriver();
    }
    void playToTheEnd()
    {
        // The limit of 200 blocks ends the loop even when stage 2 is never reached, so a caller
        // that depends on the end has to check the stage itself.
        for (int block = 0; block < 200 && logic->stage() != 2; ++block)
            driver->pump(1);
        driver->pump(2);
        EXPECT_TRUE(network->waitForChanges(120000));
        driver->pump(2);
    }
};

} // namespace

TEST(GameEnd, aGoodGameGetsApplauseButADemoNever)
{
    struct Case
    {
        int accompaniment;
        bool applause;
    };
    // The demo flag is added to the metronome flag, so the two games differ in nothing else.
    for (const Case c : {Case{GameOptions::AccompanimentMetronome, true},
             Case{GameOptions::AccompanimentMetronome | GameOptions::AccompanimentDemo, false}}) {
        GraphGame game(c.accompaniment);
        game.playToTheEnd();
        ASSERT_EQ(game.logic->stage(), 2);
        ASSERT_TRUE(game.network->samplePlayer());
        // The count is read only after the samples are loaded and one more block has run; an
        // earlier look could miss applause that is still loading.
        EXPECT_TRUE(game.network->samplePlayer()->waitUntilLoaded(10000));
        game.driver->pump(1);
        EXPECT_EQ(game.network->samplePlayer()->playingCount() > 0, c.applause) << c.accompaniment;
    }
}

TEST(GameEnd, theEndTakesTheSynthesizerAndCompressorOutOfTheGraph)
{
    GraphGame game(GameOptions::AccompanimentMetronome);
    // The test's own handle keeps the module reachable after the logic has let go of it, so its id
    // and isDone can still be read at the end.
    const auto synthModule = game.logic->synthModule();
    ASSERT_TRUE(synthModule);
    game.driver->pump(1);
    EXPECT_TRUE(game.network->moduleIds().contains(synthModule->id()));
    EXPECT_TRUE(synthModule->id().startsWith("tunetrail-synth-"));
    game.playToTheEnd();
    EXPECT_FALSE(game.logic->synthModule());
    EXPECT_FALSE(game.network->moduleIds().contains(synthModule->id()));
    EXPECT_TRUE(synthModule->isDone());
}

TEST(GameEnd, aBareSynthesizerEndsWithoutMarkingAnyModule)
{
    GameTest::prepareSynthesis();
    auto fifo = std::make_shared<GameStateChangeFifo>();
    auto context = GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 8.0f, 69}}, 1, 240.0f));
    TunetrailLogic logic(fifo, context, GameOptions::TimingFollowClick);
    logic.setLevel(1, 44100);
    logic.prepare(44100.0f);
    // makeContext leaves the accompaniment at 0, and without a metronome prepare creates no
    // synthesizer module.
    EXPECT_FALSE(logic.synthModule());
    const std::vector<float> block(4410, 0.0f);
    // A block of 4410 samples is 0.1 s, so the 1 s song takes about 10 blocks and 20 leave room to
    // spare.
    for (int i = 0; i < 20 && logic.stage() != 2; ++i)
        logic.update(block.data(), 4410);
    EXPECT_EQ(logic.stage(), 2);
    const auto changes = GameTest::take(*fifo);
    const auto counts = GameTest::ofType<GameStatePitchCounts>(changes);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_GT(counts[0]->played(), 0);
    EXPECT_EQ(counts[0]->required(), 0);
}

TEST(GameEnd, preparingAgainTakesOutTheEarlierModules)
{
    GraphGame game(GameOptions::AccompanimentMetronome);
    const auto first = game.logic->synthModule();
    ASSERT_TRUE(first);
    // Called directly, between blocks, on a game that the network has already prepared through its
    // module.
    game.logic->prepare(44100.0f);
    const auto second = game.logic->synthModule();
    ASSERT_TRUE(second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_TRUE(first->isDone());
    EXPECT_FALSE(second->isDone());
}

/*
 * Drives the game logic block by block on silent input, with no audio driver, and checks how song
 * time, clicks, count-in and stage changes come out of it. A test builds a song and its context,
 * sets the options, hands the context to Game, calls prepare() and then run(). The logic posts its
 * changes to a fifo that run() empties and returns, while sounded notes go to a separate log.
 * Blocks are counted in frames at 44100 Hz, so a test picks its block size and count to stop just
 * before or after a moment in the song.
 */
#include "GameTestSupport.h"
#include "LogicProbe.h"

#include <Tunetrail/TunetrailLogic.h>

#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameStateUserMessage.h>
#include <Toneforge/Synthesizer.h>

#include <gtest/gtest.h>

using namespace Tunetrail;
using namespace Playfield;

namespace {

// Holds one logic with what it needs to run alone: the fifo it posts to, the context it reads and
// a log of the notes it sounds. Options belong in the context before construction, since the
// constructor already hands the context to the logic.
struct Game
{
    std::shared_ptr<GameStateChangeFifo> fifo = std::make_shared<GameStateChangeFifo>();
    std::shared_ptr<GameplayContext> context;
    std::shared_ptr<TunetrailLogic_D> logic;
    std::shared_ptr<GameTest::NoteOnLog> noteOns = std::make_shared<GameTest::NoteOnLog>();
    // Input for every block; the frames passed to run() must not exceed its 8192 samples. The
    // largest block used here is 4410.
    std::vector<float> silence = std::vector<float>(8192, 0.0f);

    // Stage 0 begins with the count-in, stage 1 directly in the song; the logic itself moves on to
    // 2 at the end. Timing 0 builds the follow-click logic, any other value the walk-through
    // logic.
    explicit Game(std::shared_ptr<GameplayContext> gameContext, Stage stage = 1, int timing = 0)
        : context(std::move(gameContext))
    {
        GameTest::prepareSynthesis();
        if (timing == 0)
            logic = std::make_shared<GameTest::ProbeFollowClick>(fifo, context);
        else
            logic = std::make_shared<GameTest::ProbeWalkThrough>(fifo, context);
        logic->setLevel(stage, 44100);
    }
    // The note log is attached after the logic is prepared, and the fifo is emptied last, so that
    // run() returns nothing that was posted during preparation.
    void prepare()
    {
        logic->prepare(44100.0f);
        logic->synthesizer()->addDecorator(noteOns);
        GameTest::take(*fifo);
    }
    // Empties the fifo once, after the last block, so the changes of all blocks come back
    // together. Where the block matters, call it with one block at a time.
    std::vector<std::shared_ptr<GameStateChange>> run(int frames, int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
            logic->update(silence.data(), frames);
        return GameTest::take(*fifo);
    }
};

// A song with a single note at its very start, which leaves the count-in without beats. With the
// defaults a quarter lasts 1 s and a bar 4 s.
std::shared_ptr<GameplayContext> songOf(int bars, float qpm = 60.0f, int beats = 4, int beatType = 4)
{
    return GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 4.0f, 69}}, bars, qpm, beats, beatType));
}

} // namespace

TEST(FollowClickClock, advancesAtTheSpeedAndPostsSongTimesEveryHundredthOfASecond)
{
    struct Case
    {
        float speed;
        // Ten blocks of 512 frames last 0.116 s. At full speed a block covers 11.6 ms of song,
        // more than a hundredth, and posts once; at half speed it covers 5.8 ms, which leaves five
        // posts.
        int postsInTenBlocks;
    };
    for (const Case c : {Case{1.0f, 10}, Case{0.5f, 5}}) {
        auto context = songOf(8);
        (void)context->options().setSpeedFactor(c.speed);
        Game game(context);
        game.prepare();
        const auto changes = game.run(512, 10);
        EXPECT_NEAR(game.logic->m_songSeconds, 10 * 512.0 * c.speed / 44100.0, 1e-9) << c.speed;
        EXPECT_EQ(int(GameTest::ofType<GameStateSongTime>(changes).size()), c.postsInTenBlocks) << c.speed;
    }
}

TEST(FollowClickClock, metronomeClicksEveryQuarterWithTheBeatsKeysAndVelocities)
{
    struct Case
    {
        int accompaniment;
        // Scales the click velocity, which drops to a tenth when the demo plays along. The first
        // beat gives 0.8 * 0.2 * 0.15 = 0.024 with the metronome alone and 0.0024 with the demo.
        float volume;
    };
    for (const Case c : {Case{GameOptions::AccompanimentMetronome, 0.2f},
             Case{GameOptions::AccompanimentMetronome | GameOptions::AccompanimentDemo, 0.02f}}) {
        auto context = songOf(8);
        context->options().setAccompaniment(c.accompaniment);
        Game game(context);
        game.prepare();
        // A little more than one bar of 4 s.
        game.run(512, 350);
        std::vector<int> keys;
        std::vector<float> velocities;
        for (const auto& entry : game.noteOns->entries) {
            // The demo may sound notes of its own, so the clicks are picked out by their channel.
            if (entry.channel == TunetrailLogic_D::clickChannel) {
                keys.push_back(entry.key);
                velocities.push_back(entry.velocity);
            }
        }
        // Clicks fall at 0, 1, 2, 3 and 4 s, and 350 blocks last 4.06 s, just enough for the
        // fifth. The assertion also guards the begin() + 5 below.
        ASSERT_GE(keys.size(), 5u) << c.accompaniment;
        EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 5), (std::vector<int>{69, 64, 67, 65, 69}));
        EXPECT_NEAR(velocities[0], 0.8f * c.volume * 0.15f, 1e-6);
        EXPECT_NEAR(velocities[1], 0.5f * c.volume * 0.15f, 1e-6);
        EXPECT_EQ(game.logic->m_clicksPlayed.load(), int(keys.size()));
    }
}

TEST(FollowClickClock, countInBeatsSoundAsTheirBeatInTheBar)
{
    auto context = songOf(8);
    context->options().setAccompaniment(GameOptions::AccompanimentMetronome);
    Game game(context);
    game.prepare();
    // Count-in beats are negative and wrap into the bar: in 4/4, -4 is the first beat and -3 the
    // second, so this one sounds with key 64 and the weaker velocity 0.5.
    game.logic->playClick(-3);
    ASSERT_EQ(game.noteOns->entries.size(), 1u);
    EXPECT_EQ(game.noteOns->entries[0].key, 64);
    EXPECT_NEAR(game.noteOns->entries[0].velocity, 0.5f * 0.2f * 0.15f, 1e-6);
    game.logic->disableClick();
    game.logic->playClick(0);
    EXPECT_EQ(game.noteOns->entries.size(), 1u);
}

TEST(FollowClickClock, pianoAccompanimentGetsPreparationClicksUntilItBegins)
{
    struct Case
    {
        int beats;
        int beatType;
        int firstAccompanimentBar;
        // Quarters in the bars before the accompaniment, whose bar number counts from 0: three
        // bars of 3/4 or of 6/8 give 3 * 3 = 9, two bars of 4/4 give 8. An entry in bar 1 gets no
        // clicks.
        int clicks;
    };
    for (const Case c : {Case{3, 4, 3, 9}, Case{6, 8, 3, 9}, Case{4, 4, 1, 0}, Case{4, 4, 2, 8}}) {
        auto song = GameTest::makeSong({{0, 0.0f, 4.0f, 69}}, 8, 60.0f, c.beats, c.beatType);
        song->addTrack(GameTest::makeTrack({{c.firstAccompanimentBar, 0.0f, 4.0f, 48}}));
        auto context = GameTest::makeContext(song);
        context->options().setAccompaniment(GameOptions::AccompanimentPiano);
        Game game(context);
        game.prepare();
        EXPECT_EQ(game.logic->m_clickLimit, c.clicks)
            << c.beats << "/" << c.beatType << " bar " << c.firstAccompanimentBar;
    }
}

TEST(FollowClickClock, accompanimentIsACopyAndTheContextsSongStaysAsRead)
{
    auto song = GameTest::makeSong({{0, 0.0f, 4.0f, 69}}, 8);
    song->addTrack(GameTest::makeTrack({{2, 0.0f, 4.0f, 48}}));
    auto context = GameTest::makeContext(song);
    context->options().setAccompaniment(GameOptions::AccompanimentPiano);
    const int channelBefore = song->track(1)->channel();
    Game game(context);
    game.prepare();
    // Track 1 is the accompaniment added above. Its channel in the context's song must survive
    // preparation, because the context keeps using that same song object.
    EXPECT_EQ(song->track(1)->channel(), channelBefore);
}

TEST(FollowClickClock, countInOfNoBeatsHandsOverInTheFirstBlock)
{
    Game game(songOf(8), 0);
    game.prepare();
    ASSERT_EQ(game.logic->playCountdown()->beats(), 0);
    // One block has to do both: leave the count-in with a stage change at time 0 and already move
    // the song clock.
    const auto stages = GameTest::ofType<GameStateStage>(game.run(512));
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0]->stage(), 1);
    EXPECT_EQ(stages[0]->time(), 0.0);
    EXPECT_EQ(game.logic->stage(), 1);
    EXPECT_GT(game.logic->m_songSeconds, 0.0);
}

TEST(FollowClickClock, countInHoldsTheClockAtZeroUntilItHandsOver)
{
    // The first notes in bar 3: two bars of count-in, 8 beats of 1 s.
    auto context = GameTest::makeContext(GameTest::makeSong({{3, 0.0f, 4.0f, 69}}, 8));
    Game game(context, 0);
    game.prepare();
    ASSERT_EQ(game.logic->playCountdown()->beats(), 4 * 1);
    // Blocks of 4410 frames last 0.1 s. Thirty of them reach 3 s, still inside the four beats of 1
    // s; the next fifteen reach 4.5 s, past the handover at 4 s.
    game.run(4410, 30);
    EXPECT_EQ(game.logic->stage(), 0);
    EXPECT_EQ(game.logic->m_songSeconds, 0.0);
    game.run(4410, 15);
    EXPECT_EQ(game.logic->stage(), 1);
    EXPECT_GT(game.logic->m_songSeconds, 0.0);
    EXPECT_EQ(game.logic->countdownSecondsLeft(), 0.0);
}

TEST(FollowClickClock, getReadyMessageComesTwoAndAHalfRealSecondsBeforeTheFirstNote)
{
    struct Case
    {
        int bar;
        float sixteenth;
        float speed;
        // Bar 2, sixteenth 8 is 2 * 4 + 8 * 0.25 = 10 s, less 2.5 gives 7.5. At half speed 2.5
        // real seconds are 1.25 s of song, hence 8.75. A note at 2 s gets its message at 0, one at
        // 1 s gets none.
        double postedAt; // song seconds of the message; negative: never
    };
    // 60 quarters a minute: a sixteenth lasts 0.25 s.
    for (const Case c :
        {Case{2, 8.0f, 1.0f, 7.5}, Case{0, 8.0f, 1.0f, 0.0}, Case{0, 4.0f, 1.0f, -1.0}, Case{2, 8.0f, 0.5f, 8.75}}) {
        auto context = GameTest::makeContext(GameTest::makeSong({{c.bar, c.sixteenth, 4.0f, 69}}, 4));
        (void)context->options().setSpeedFactor(c.speed);
        Game game(context);
        game.prepare();
        std::vector<std::shared_ptr<GameStateUserMessage>> messages;
        // 2200 blocks of 10 ms are 22 real seconds. Even at half speed that is 11 s of song,
        // beyond the latest first note at 10 s.
        for (int i = 0; i < 2200; ++i) {
            for (const auto& message : GameTest::ofType<GameStateUserMessage>(game.run(441)))
                messages.push_back(message);
        }
        if (c.postedAt < 0.0) {
            EXPECT_TRUE(messages.empty()) << c.sixteenth;
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << c.bar << " " << c.sixteenth << " " << c.speed;
        EXPECT_EQ(messages[0]->message(), 1);
        // The message can be late by up to one block, so the tolerance is the 0.01 s of 441
        // frames.
        EXPECT_NEAR(messages[0]->time(), c.postedAt, 441.0 / 44100.0 + 1e-9) << c.bar << " " << c.speed;
    }
}

TEST(FollowClickClock, aSongShorterThanABlockEndsInTheFirstBlockWithOneEnd)
{
    // One bar of 4/4 at 24000 quarters a minute: 10 ms.
    auto context = GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 4.0f, 69}}, 1, 24000.0f));
    Game game(context);
    game.prepare();
    // The song's 10 ms are 441 frames, fewer than the block's 512, so its start and end fall into
    // the same update. The end takes the place of a song time.
    const auto changes = game.run(512);
    EXPECT_EQ(game.logic->stage(), 2);
    const auto stages = GameTest::ofType<GameStateStage>(changes);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0]->stage(), 2);
    EXPECT_EQ(GameTest::ofType<GameStatePitchCounts>(changes).size(), 1u);
    EXPECT_TRUE(GameTest::ofType<GameStateSongTime>(changes).empty());
    // Nothing of the game comes after its end.
    const auto later = game.run(512, 5);
    EXPECT_TRUE(GameTest::ofType<GameStateSongTime>(later).empty());
    EXPECT_TRUE(GameTest::ofType<GameStateStage>(later).empty());
}

TEST(WalkThroughClock, waitsAtTheMatchersTimeAndPostsNothingWhileItStands)
{
    Game game(songOf(4), 1, 1);
    game.prepare();
    // The cast holds because timing 1 made Game build a ProbeWalkThrough.
    auto& walker = static_cast<GameTest::ProbeWalkThrough&>(*game.logic);
    walker.setMatcher(std::make_shared<GameTest::WaitingMatcher>(4.0));
    // Sixty blocks are 6 real seconds, or 4.5 s of song at three-quarter speed. The clock would
    // pass 4.0 but must stop on it exactly, not at the end of the block that reached it.
    auto changes = game.run(4410, 60);
    EXPECT_DOUBLE_EQ(game.logic->m_songSeconds, 4.0);
    EXPECT_FALSE(GameTest::ofType<GameStateSongTime>(changes).empty());
    changes = game.run(4410, 10);
    EXPECT_DOUBLE_EQ(game.logic->m_songSeconds, 4.0);
    EXPECT_TRUE(GameTest::ofType<GameStateSongTime>(changes).empty());
}

TEST(WalkThroughClock, runsAtThreeQuartersOfRealTime)
{
    Game game(songOf(4), 1, 1);
    game.prepare();
    const auto changes = game.run(441, 10);
    EXPECT_NEAR(game.logic->m_songSeconds, 10 * 441 * 0.75 / 44100.0, 1e-9);
    // Each 10 ms block posts although it covers only 7.5 ms of song, so unlike the follow-click
    // clock at half speed, posts here do not thin out with the slower song.
    EXPECT_EQ(GameTest::ofType<GameStateSongTime>(changes).size(), 10u);
}

TEST(WalkThroughClock, standsStillDuringTheCountIn)
{
    Game game(GameTest::makeContext(GameTest::makeSong({{3, 0.0f, 4.0f, 69}}, 8)), 0, 1);
    game.prepare();
    // Two seconds, which is half of the four-beat count-in that the follow-click test finds for
    // the same song.
    const auto changes = game.run(4410, 20);
    EXPECT_EQ(game.logic->stage(), 0);
    EXPECT_EQ(game.logic->m_songSeconds, 0.0);
    EXPECT_TRUE(GameTest::ofType<GameStateSongTime>(changes).empty());
}

TEST(WalkThroughClock, aMatcherThatWaitsForNothingLetsTheSongEndOnce)
{
    Game game(songOf(1, 240.0f), 1, 1);
    game.prepare();
    std::vector<std::shared_ptr<GameStateChange>> changes;
    // The bar lasts 1 s, about 1.33 real seconds at this speed. Forty blocks run for 4 s, so a
    // second end posted afterwards would be caught.
    for (int i = 0; i < 40; ++i) {
        for (const auto& change : game.run(4410))
            changes.push_back(change);
    }
    EXPECT_EQ(game.logic->stage(), 2);
    EXPECT_EQ(GameTest::ofType<GameStateStage>(changes).size(), 1u);
    EXPECT_EQ(GameTest::ofType<GameStatePitchCounts>(changes).size(), 1u);
}

TEST(FollowClickClock, countInClicksCountAmongTheClicksPlayedButNotAgainstTheLimit)
{
    // First notes in bar 3 of 4/4: one bar of count-in, four clicks; then the metronome goes on.
    auto context = GameTest::makeContext(GameTest::makeSong({{3, 0.0f, 4.0f, 69}}, 8));
    context->options().setAccompaniment(GameOptions::AccompanimentMetronome);
    Game game(context, 0);
    game.prepare();
    ASSERT_EQ(game.logic->playCountdown()->beats(), 4);
    // Short blocks stop the loop close to the handover. The block that hands over also sounds the
    // song's first click, and the next one is a second away, hence 4 + 1 clicks played but one
    // started.
    while (game.logic->stage() == 0)
        game.run(512);
    EXPECT_EQ(game.logic->clickStatistics().clicksPlayed, 4 + 1);
    EXPECT_EQ(game.logic->m_clicksStarted, 1);
    std::vector<int> keys;
    for (const auto& entry : game.noteOns->entries)
        keys.push_back(entry.key);
    // Count-in beats -4..-1 sound as beats 0..3, then the first beat of the song.
    EXPECT_EQ(keys, (std::vector<int>{69, 64, 67, 65, 69}));
}

/*
 * Runs the count-in before a game in simulated blocks of frames, with no sound device or clock.
 * Clicks and Countdowns record what reaches the click player and the game state receiver, to be
 * compared with the expected beats. A countdown is prepared, then updated block by block while its
 * length is positive, with isTimeToPlay asked after each update. The changes it posts wait in the
 * fifo until they are taken and delivered.
 */
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStateReceiver.h>
#include <Playfield/PlayCountdown.h>

#include <KorvTest/AllocationCounter.h>

#include <gtest/gtest.h>

using namespace Playfield;

namespace {

// Keeps the beat numbers in click order. The countdown takes it as a weak pointer, so a test must
// hold the shared one for as long as clicks should arrive.
struct Clicks : PlayCountdown::ClickPlayer
{
    void playClick(int beat) override { beats.push_back(beat); }
    std::vector<int> beats;
};

struct Countdowns : GameStateReceiver
{
    void processCountdown(const GameStateCountdown& change) override { changes.push_back(change); }
    std::vector<GameStateCountdown> changes;
};

struct CountIn
{
    // Stays -1 if the blocks run out before the hand-over, so that case can't be mistaken for a
    // hand-over in block 0.
    int handOverBlock = -1;
    int finishedCalls = 0;
    int blocksWithLength = 0;
};

// Drives the count-in as the game does: update while its length is positive, then ask.
CountIn runCountIn(PlayCountdown& countdown, int blockFrames, int maxBlocks)
{
    CountIn run;
    countdown.setOnFinishedCallback([&run] { ++run.finishedCalls; });
    for (int block = 0; block < maxBlocks && countdown.m_length > 0.0; ++block) {
        ++run.blocksWithLength;
        countdown.update(blockFrames);
        // isTimeToPlay still answers true after the hand-over, so just the first such block is
        // noted.
        if (countdown.isTimeToPlay() && run.handOverBlock < 0)
            run.handOverBlock = block;
    }
    return run;
}

} // namespace

TEST(PlayCountdown, CountsInZeroOneAndFourBeats)
{
    struct Case
    {
        int beats;
        std::vector<int> clicks;
        int handOverBlock; // 44100 Hz, 441-frame blocks (10 ms), 120 quarters per minute in 4/4
    };
    const Case cases[] = {
        {0, {}, 0},
        {1, {-1}, 50},
        {4, {-4, -3, -2, -1}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats);
        auto fifo = std::make_shared<GameStateChangeFifo>();
        auto clicks = std::make_shared<Clicks>();
        PlayCountdown countdown(fifo, clicks, true);
        countdown.prepare(44100.0f, 4, 4, c.beats, 120.0, 4.0);
        EXPECT_DOUBLE_EQ(countdown.beatSeconds(), 0.5);
        EXPECT_GT(countdown.m_length, 0.0);

        // Four beats of 0.5 s are 88200 frames, or 200 blocks of 441: blocks 0 to 199 count in and
        // block 200 hands over. Without beats the length still starts above zero, which gives the
        // loop its one update.
        const CountIn run = runCountIn(countdown, 441, 1000);
        EXPECT_EQ(clicks->beats, c.clicks);
        EXPECT_EQ(run.handOverBlock, c.handOverBlock);
        EXPECT_EQ(run.finishedCalls, 1);
        EXPECT_EQ(run.blocksWithLength, c.handOverBlock + 1) << "the length must end with the hand-over";
        EXPECT_EQ(countdown.m_length, 0.0);
        EXPECT_TRUE(countdown.isTimeToPlay());

        // A countdown change per beat, then the hand-over.
        std::vector<std::shared_ptr<GameStateChange>> changes;
        fifo->takeAllChanges(changes);
        Countdowns received;
        for (const auto& change : changes)
            change->deliver(received);
        ASSERT_EQ(received.changes.size(), c.clicks.size() + 1);
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            EXPECT_EQ(received.changes[i].beat(), c.clicks[i]);
            EXPECT_EQ(received.changes[i].beats(), c.beats);
            // For four beats the times run -2.0, -1.5, -1.0 and -0.5 s, the distance to the start
            // of play.
            EXPECT_DOUBLE_EQ(received.changes[i].time(), -0.5 * (c.beats - double(i)));
        }
        EXPECT_TRUE(received.changes.back().isFinal());

        // The copy a view starts from is the first change the count-in posts.
        GameStateCountdown filled;
        countdown.fillCountdown(filled);
        EXPECT_EQ(filled.beat(), -c.beats);
        EXPECT_EQ(filled.beats(), c.beats);
        EXPECT_DOUBLE_EQ(filled.time(), -0.5 * c.beats);
        if (!c.clicks.empty()) {
            EXPECT_DOUBLE_EQ(filled.time(), received.changes.front().time());
        }
    }
}

TEST(PlayCountdown, BeatLengthFollowsTheDenominatorAndTheBeatsAreEvenlySpaced)
{
    auto fifo = std::make_shared<GameStateChangeFifo>();
    auto clicks = std::make_shared<Clicks>();
    PlayCountdown countdown(fifo, clicks, false);
    countdown.prepare(48000.0f, 6, 8, 6, 90.0, 4.0);
    // The tempo counts quarters: 60 / 90 s each, and an eighth is half of that.
    EXPECT_DOUBLE_EQ(countdown.beatSeconds(), 60.0 / 90.0 * 0.5);
    std::vector<int> clickBlocks;
    for (int block = 0; block < 2000 && countdown.m_length > 0.0; ++block) {
        const size_t before = clicks->beats.size();
        countdown.update(100);
        if (clicks->beats.size() != before)
            clickBlocks.push_back(block);
        (void)countdown.isTimeToPlay();
    }
    // 1/3 s per beat is 160 blocks of 100 frames at 48 kHz.
    EXPECT_EQ(clickBlocks, std::vector<int>({0, 160, 320, 480, 640, 800}));
}

TEST(PlayCountdown, AGoneClickPlayerAndABadTempoDoNotStopTheCountIn)
{
    auto fifo = std::make_shared<GameStateChangeFifo>();
    std::weak_ptr<Clicks> gone;
    {
        auto clicks = std::make_shared<Clicks>();
        // The player dies at the end of this block, so the countdown is given a pointer that has
        // already expired.
        gone = clicks;
    }
    PlayCountdown countdown(fifo, gone, true);
    countdown.prepare(44100.0f, 3, 0, 3, 0.0, 4.0);
    // Neither a denominator nor a tempo of zero yields a beat length, and 0.6 s, a quarter at 100
    // per minute, is expected instead. Three such beats last about 155 blocks of 512 frames.
    EXPECT_DOUBLE_EQ(countdown.beatSeconds(), 0.6);
    const CountIn run = runCountIn(countdown, 512, 10000);
    EXPECT_EQ(run.finishedCalls, 1);
    EXPECT_EQ(countdown.clickedBeats(), 3);
}

TEST(PlayCountdown, UpdatingAllocatesNothing)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    auto fifo = std::make_shared<GameStateChangeFifo>();
    auto clicks = std::make_shared<Clicks>();
    // Room for the four clicks is made beforehand, because growth of the test's own vector would
    // be counted too.
    clicks->beats.reserve(8);
    PlayCountdown countdown(fifo, clicks, true);
    countdown.prepare(44100.0f, 4, 4, 4, 120.0, 4.0);
    int calls = 0;
    countdown.setOnFinishedCallback([&calls] { ++calls; });
    KorvTest::AllocationCounter counter;
    while (countdown.m_length > 0.0) {
        countdown.update(512);
        (void)countdown.isTimeToPlay();
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(calls, 1);
}

/*
 * Tests the queue that carries game state changes from producing threads to one consumer. make()
 * takes a change from a fixed pool, or from the heap when the pool is exhausted; addChange() posts
 * it, takeAllChanges() empties the queue, and deliver() calls the receiver method for that kind of
 * change. The receivers here write down what reaches them, so order and completeness can be
 * compared afterwards. Changes are shared pointers, and a pool block becomes free only when the
 * last one to it is gone, which the tests control by clearing their vectors.
 */
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateClickDelay.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameStateLives.h>
#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePlayerNoteTremolo.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateReceiver.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameStateUserMessage.h>

#include <KorvTest/AllocationCounter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Playfield;

namespace {

// Overrides just two of the receiver's methods and stores the values in delivery order, which
// makes a lost, doubled or swapped change visible.
struct PointsReceiver : GameStateReceiver
{
    void processPoints(const GameStatePoints& change) override { indices.push_back(change.noteIndex()); }
    void processStage(const GameStateStage& change) override { stages.push_back(change.stage()); }
    std::vector<int> indices;
    std::vector<int> stages;
};

} // namespace

TEST(GameStateChangeFifo, ASecondThreadPostsInOrderWithoutAllocating)
{
    constexpr int changes = 20000;
    // The pool has room for every change at once, so the producer needs no heap even if the
    // consumer takes nothing until the end.
    auto fifo = std::make_shared<GameStateChangeFifo>(changes + 16);
    // Starts at -1 so that a 0 can only have come from the producer's count.
    std::atomic<int> producerAllocations{-1};
    std::thread producer([&] {
        // Created inside the thread, after the thread itself has been set up, so its count starts
        // with the posting loop.
        KorvTest::AllocationCounter counter;
        for (int i = 0; i < changes; ++i)
            fifo->addChange(fifo->make<GameStatePoints>(i * 0.01, i, 1.0f, float(i)));
        producerAllocations = counter.count();
    });

    PointsReceiver receiver;
    std::vector<std::shared_ptr<GameStateChange>> taken;
    while (int(receiver.indices.size()) < changes) {
        // Drops the previous batch, which releases its pool blocks and keeps a change from being
        // delivered twice.
        taken.clear();
        fifo->takeAllChanges(taken);
        for (const auto& change : taken)
            change->deliver(receiver);
        std::this_thread::yield();
    }
    // After the join the producer has stored its count, and no other thread touches the fifo.
    producer.join();

    for (int i = 0; i < changes; ++i)
        ASSERT_EQ(receiver.indices[i], i);
    EXPECT_EQ(fifo->heapFallbackCount(), 0);
    // Some builds cannot count allocations; there only the fifo's own fallback counter is checked.
    if (KorvTest::AllocationCounter::isAvailable()) {
        EXPECT_EQ(producerAllocations.load(), 0);
    }
}

TEST(GameStateChangeFifo, AnExhaustedPoolFallsBackToTheHeapAndDropsNothing)
{
    GameStateChangeFifo fifo(4);
    std::vector<std::shared_ptr<GameStateChange>> held;
    for (int i = 0; i < 10; ++i) {
        auto change = fifo.make<GameStatePoints>(0.0, i, 1.0f, float(i));
        // Holding every change keeps its block in use: the first 4 come from the pool, and the
        // other 6 must come from the heap.
        held.push_back(change);
        fifo.addChange(change);
    }
    EXPECT_EQ(fifo.heapFallbackCount(), 6);
    EXPECT_EQ(fifo.pool()->freeBlocks(), 0u);

    std::vector<std::shared_ptr<GameStateChange>> taken;
    fifo.takeAllChanges(taken);
    PointsReceiver receiver;
    for (const auto& change : taken)
        change->deliver(receiver);
    // Pool and heap changes share one queue, so the order does not show where each was allocated.
    EXPECT_EQ(receiver.indices, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Released changes go back to the pool, from whichever thread lets go of them.
    taken.clear();
    // The held pointers are the last owners only because taken was cleared first; otherwise
    // nothing would be freed here.
    std::thread releaser([&] { held.clear(); });
    releaser.join();
    // The pool gets back its own 4 blocks; the 6 heap changes do not enlarge it.
    EXPECT_EQ(fifo.pool()->freeBlocks(), 4u);
    fifo.addChange(fifo.make<GameStateStage>(1.0, 2));
    // Still 6: the new change reused a released block.
    EXPECT_EQ(fifo.heapFallbackCount(), 6);
}

TEST(GameStateChangeFifo, ChangesFromManyThreadsAllArriveAndQueuedOnesDieWithTheFifo)
{
    // Far smaller than the 2000 changes posted, so this run may mix pool and heap changes while
    // four threads post.
    auto fifo = std::make_unique<GameStateChangeFifo>(64);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&fifo, t] {
            // The number holds both poster and position: poster 2 at step 37 sends 2037, and
            // dividing by 1000 gives back 2 with remainder 37. The steps stay below 500, so two
            // posters cannot share a number.
            for (int i = 0; i < 500; ++i)
                fifo->addChange(fifo->make<GameStatePoints>(0.0, t * 1000 + i, 0.0f, 0.0f));
        });
    // All posters finish before the single take below, which can therefore expect the full 4 * 500
    // changes.
    for (auto& poster : posters)
        poster.join();
    std::vector<std::shared_ptr<GameStateChange>> taken;
    fifo->takeAllChanges(taken);
    ASSERT_EQ(taken.size(), 2000u);
    // Each poster's own changes keep their order.
    std::vector<int> last(4, -1);
    PointsReceiver receiver;
    for (const auto& change : taken)
        change->deliver(receiver);
    for (int index : receiver.indices) {
        // Only the order within one poster is checked, since the threads may interleave freely.
        // The start value of -1 lets step 0 pass.
        ASSERT_GT(index % 1000, last[index / 1000]);
        last[index / 1000] = index % 1000;
    }
    taken.clear();
    // A change made outside the fifo's pool can be posted too.
    fifo->addChange(std::make_shared<GameStateStage>(0.0, 1));
    fifo.reset(); // the queued change is released, not leaked (the sanitizer build checks)
}

TEST(GameStateChangeFifo, APostedChangeIsNotQueuedTwice)
{
    GameStateChangeFifo fifo;
    auto change = fifo.make<GameStateStage>(0.0, 1);
    fifo.addChange(change);
    // The change is still waiting in the queue, so the second post has no effect; a null pointer
    // is ignored as well. One entry remains.
    fifo.addChange(change);
    fifo.addChange(nullptr);
    std::vector<std::shared_ptr<GameStateChange>> taken;
    fifo.takeAllChanges(taken);
    EXPECT_EQ(taken.size(), 1u);
}

TEST(GameStatePitchCounts, Applause)
{
    struct Case
    {
        int played, required;
        bool applause;
    };
    // Applause needs at least three quarters of the required count: 75 of 100 and 3 of 4 reach it,
    // 74 of 100 and 2 of 4 do not. With nothing required, a single played pitch is enough, but
    // none at all is not.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {75, 100, true}, {74, 100, false}, {3, 4, true}, {2, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.played << " of " << c.required);
        EXPECT_EQ(GameStatePitchCounts::giveApplause(c.played, c.required), c.applause);
    }
}

namespace {

// Records which slot each change reached.
struct SlotRecorder : GameStateReceiver
{
    // Each override adds its own label, so a change sent to the wrong method shows up as a wrong
    // label at its position.
    void processClickDelay(const GameStateClickDelay&) override { reached.push_back("clickDelay"); }
    void processCountdown(const GameStateCountdown&) override { reached.push_back("countdown"); }
    void processHeartbeat(const GameStateHeartbeat&) override { reached.push_back("heartbeat"); }
    void processLives(const GameStateLives&) override { reached.push_back("lives"); }
    void processMissedNote(const GameStateMissedNote&) override { reached.push_back("missedNote"); }
    void processPitch(const GameStatePitch&) override { reached.push_back("pitch"); }
    void processPitchCounts(const GameStatePitchCounts&) override { reached.push_back("pitchCounts"); }
    void processPlayerNote(const GameStatePlayerNote&) override { reached.push_back("playerNote"); }
    void processPlayerNoteTremolo(const GameStatePlayerNoteTremolo&) override { reached.push_back("tremolo"); }
    void processPoints(const GameStatePoints&) override { reached.push_back("points"); }
    void processSongTime(const GameStateSongTime&) override { reached.push_back("songTime"); }
    void processStage(const GameStateStage&) override { reached.push_back("stage"); }
    void processUserMessage(const GameStateUserMessage&) override { reached.push_back("userMessage"); }
    std::vector<std::string> reached;
};

} // namespace

TEST(GameStateChangeFifo, EveryKindFitsAPoolBlockAndReachesItsOwnSlot)
{
    // One block for each of the 13 changes posted below. They all stay alive in the queue, so not
    // one block is used twice.
    GameStateChangeFifo fifo(13);
    const Scorebase::SongTime at(1, 2.0f);
    fifo.addChange(fifo.make<GameStateClickDelay>(0.0, 0.05, 3));
    fifo.addChange(fifo.make<GameStateCountdown>(0.0, -1, 4, 0.5));
    fifo.addChange(fifo.make<GameStateHeartbeat>(5.0, at));
    fifo.addChange(fifo.make<GameStateLives>(0.0, 2));
    fifo.addChange(fifo.make<GameStateMissedNote>(0.0, 1));
    fifo.addChange(fifo.make<GameStatePitch>(0.0, 1, 441.0f, 440.0f, 0.9f, 0.0f, true));
    fifo.addChange(fifo.make<GameStatePitchCounts>(0.0, 1, 2));
    fifo.addChange(fifo.make<GameStatePlayerNote>(0.0, 1, 0.5f, 0.25f, 0.01f, 0.002f));
    fifo.addChange(fifo.make<GameStatePlayerNoteTremolo>(0.0, 1, 0.5f, 0.01f));
    fifo.addChange(fifo.make<GameStatePoints>(0.0, 1, 0.5f, 0.5f));
    fifo.addChange(fifo.make<GameStateSongTime>(0.0, at));
    fifo.addChange(fifo.make<GameStateStage>(0.0, 2));
    fifo.addChange(fifo.make<GameStateUserMessage>(0.0, 1));
    // The blocks suffice in number, so a fallback here would mean that some kind of change did not
    // get a pool block.
    EXPECT_EQ(fifo.heapFallbackCount(), 0);

    std::vector<std::shared_ptr<GameStateChange>> taken;
    fifo.takeAllChanges(taken);
    SlotRecorder recorder;
    for (const auto& change : taken)
        change->deliver(recorder);
    EXPECT_EQ(recorder.reached,
        std::vector<std::string>({"clickDelay", "countdown", "heartbeat", "lives", "missedNote", "pitch", "pitchCounts",
            "playerNote", "tremolo", "points", "songTime", "stage", "userMessage"}));
    // Position 7, counted from 0, is the player note; of its qualities 0.5 and 0.25 the lower one
    // is reported.
    EXPECT_FLOAT_EQ(static_cast<const GameStatePlayerNote&>(*taken[7]).weakestQuality(), 0.25f);
}

TEST(GameStateChangeFifo, ChangesOutliveTheirFifoAndAReservedPool)
{
    std::shared_ptr<GameStateChange> kept;
    std::shared_ptr<GameStateChange> fromOldPool;
    {
        GameStateChangeFifo fifo(8);
        fromOldPool = fifo.make<GameStatePoints>(0.0, 1, 1.0f, 1.0f);
        // Replaces the pool while a change from the old one is still held. The new pool has 2
        // blocks, and the old change takes none of them.
        fifo.reserve(2);
        EXPECT_EQ(fifo.pool()->capacity(), 2u);
        kept = fifo.make<GameStateStage>(0.0, 2);
        // The change is still queued when the fifo is destroyed at the end of this scope, so the
        // queue's reference goes and the one in kept remains.
        fifo.addChange(kept);
        EXPECT_EQ(fifo.pool()->freeBlocks(), 1u);
    }
    // The pools live on in their changes; the sanitizer build sees any use after free.
    EXPECT_EQ(static_cast<const GameStatePoints&>(*fromOldPool).noteIndex(), 1);
    EXPECT_EQ(static_cast<const GameStateStage&>(*kept).stage(), 2);
    // The last owners let go after the fifo is gone, so each block returns to a pool that only its
    // changes have kept alive.
    kept.reset();
    fromOldPool.reset();
}

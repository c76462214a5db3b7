#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateReceiver.h>
#include <Playfield/GameStateStage.h>

#include <KorvTest/AllocationCounter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Playfield;

namespace {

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
    auto fifo = std::make_shared<GameStateChangeFifo>(changes + 16);
    std::atomic<int> producerAllocations{-1};
    std::thread producer([&] {
        KorvTest::AllocationCounter counter;
        for (int i = 0; i < changes; ++i)
            fifo->addChange(fifo->make<GameStatePoints>(i * 0.01, i, 1.0f, float(i)));
        producerAllocations = counter.count();
    });

    PointsReceiver receiver;
    std::vector<std::shared_ptr<GameStateChange>> taken;
    while (int(receiver.indices.size()) < changes) {
        taken.clear();
        fifo->takeAllChanges(taken);
        for (const auto& change : taken)
            change->deliver(receiver);
        std::this_thread::yield();
    }
    producer.join();

    for (int i = 0; i < changes; ++i)
        ASSERT_EQ(receiver.indices[i], i);
    EXPECT_EQ(fifo->heapFallbackCount(), 0);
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
    EXPECT_EQ(receiver.indices, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Released changes go back to the pool, from whichever thread lets go of them.
    taken.clear();
    std::thread releaser([&] { held.clear(); });
    releaser.join();
    EXPECT_EQ(fifo.pool()->freeBlocks(), 4u);
    fifo.addChange(fifo.make<GameStateStage>(1.0, 2));
    EXPECT_EQ(fifo.heapFallbackCount(), 6);
}

TEST(GameStateChangeFifo, ChangesFromManyThreadsAllArriveAndQueuedOnesDieWithTheFifo)
{
    auto fifo = std::make_unique<GameStateChangeFifo>(64);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&fifo, t] {
            for (int i = 0; i < 500; ++i)
                fifo->addChange(fifo->make<GameStatePoints>(0.0, t * 1000 + i, 0.0f, 0.0f));
        });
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
        ASSERT_GT(index % 1000, last[index / 1000]);
        last[index / 1000] = index % 1000;
    }
    taken.clear();
    fifo->addChange(std::make_shared<GameStateStage>(0.0, 1));
    fifo.reset(); // the queued change is released, not leaked (the sanitizer build checks)
}

TEST(GameStateChangeFifo, APostedChangeIsNotQueuedTwice)
{
    GameStateChangeFifo fifo;
    auto change = fifo.make<GameStateStage>(0.0, 1);
    fifo.addChange(change);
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
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {75, 100, true}, {74, 100, false}, {3, 4, true}, {2, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.played << " of " << c.required);
        EXPECT_EQ(GameStatePitchCounts::giveApplause(c.played, c.required), c.applause);
    }
}

/*
 * Checks two fixed-capacity containers, first on one thread and then, for the queue, under
 * contention. The queue tests cover refusal at capacity, first-in first-out order and exactly-once
 * delivery with several producers and consumers. The ring test moves blocks of floats past the end
 * of the storage.
 */
#include "LockFreeQueue.h"
#include "FrameRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Audioweave::FrameRing;
using Audioweave::LockFreeQueue;

TEST(LockFreeQueue, RefusesWhenFullAndKeepsOrder)
{
    LockFreeQueue<int> queue(3); // rounded up to 4
    EXPECT_EQ(queue.capacity(), 4u);
    for (int value = 0; value < 4; ++value)
        EXPECT_TRUE(queue.tryPush(value));
    EXPECT_FALSE(queue.tryPush(99));
    int value = -1;
    for (int expected = 0; expected < 4; ++expected) {
        ASSERT_TRUE(queue.tryPop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(queue.tryPop(value));
}

TEST(LockFreeQueue, EveryValueArrivesOnceAcrossThreads)
{
    constexpr int producerCount = 4;
    constexpr int itemsPerProducer = 20000;
    LockFreeQueue<int> queue(64);
    std::vector<std::atomic<int>> seen(producerCount * itemsPerProducer);
    std::atomic<int> received{0};
    std::vector<std::thread> threads;
    for (int producer = 0; producer < producerCount; ++producer) {
        // The producer number is captured by value because the loop changes it while threads run.
        // It gives each thread its own range of values: producer 2 with i = 5 pushes 40005.
        threads.emplace_back([&, producer] {
            for (int i = 0; i < itemsPerProducer; ++i) {
                while (!queue.tryPush(producer * itemsPerProducer + i))
                    std::this_thread::yield();
            }
        });
    }
    for (int consumer = 0; consumer < 2; ++consumer) {
        threads.emplace_back([&] {
            int value;
            // An empty queue does not end a consumer, since producers may still be pushing; only
            // the shared count of 80000 does. A value delivered twice would show as a count of 2
            // in seen.
            while (received.load() < producerCount * itemsPerProducer) {
                if (queue.tryPop(value)) {
                    seen[value].fetch_add(1);
                    received.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& count : seen)
        ASSERT_EQ(count.load(), 1);
}

TEST(FrameRing, WrapsAroundAndWritesAllOrNothing)
{
    FrameRing ring(5);
    const float first[4] = {1, 2, 3, 4};
    ASSERT_TRUE(ring.write(first, 4));
    float out[5] = {};
    EXPECT_EQ(ring.read(out, 3), 3u);
    const float second[4] = {5, 6, 7, 8};
    // Four written and three read leave one float, so four of the five places are free.
    EXPECT_FALSE(ring.write(second, 5)) << "only 4 free";
    ASSERT_TRUE(ring.write(second, 4));
    EXPECT_EQ(ring.read(out, 5), 5u);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{4, 5, 6, 7, 8}));
    EXPECT_EQ(ring.available(), 0u);
}

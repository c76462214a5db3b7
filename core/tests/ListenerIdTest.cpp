/*
 * Checks that a default id is invalid and that ids drawn concurrently are valid and never repeat.
 */
#include <KorvCore/ListenerId.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using KorvCore::ListenerId;

TEST(ListenerIdTest, DefaultNamesNoListener)
{
    EXPECT_FALSE(ListenerId().isValid());
    EXPECT_EQ(ListenerId().value(), 0u);
}

TEST(ListenerIdTest, IdsFromManyThreadsAreDistinctAndNeverZero)
{
    constexpr int threads = 4;
    constexpr int perThread = 1000;
    // Sized before the threads start, so each thread appends to its own inner vector and the outer
    // one never moves; no lock is needed.
    std::vector<std::vector<ListenerId>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < perThread; ++i)
                ids[size_t(t)].push_back(ListenerId::next());
        });
    for (std::thread& worker : workers)
        worker.join();

    std::vector<ListenerId> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    // Sorting puts equal ids side by side, so looking at neighbours finds any duplicate.
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](ListenerId id) { return !id.isValid(); }));
}

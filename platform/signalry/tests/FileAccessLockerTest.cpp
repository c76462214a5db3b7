/*
 * Checks that FileAccessLocker gives one holder at a time exclusive use of a path, within a thread
 * and between threads. The lock belongs to the path as text, after different spellings are brought
 * to one form, and other paths stay independent. Each successful lockFile or tryLockFile is paired
 * with an unlockFile, since the state is shared by the static calls and would carry over into
 * later tests.
 */
#include <Signalry/FileAccessLocker.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Signalry::FileAccessLocker;

TEST(FileAccessLocker, OneHolderPerPathWhateverItsSpelling)
{
    const QString path = QDir::temp().filePath("locker-test/score.xml");
    FileAccessLocker::lockFile(path);
    // Without its detours this is the same path. The try fails even though the holder is the same
    // thread.
    EXPECT_FALSE(FileAccessLocker::tryLockFile(QDir::temp().filePath("locker-test/./sub/../score.xml")));
    EXPECT_TRUE(FileAccessLocker::tryLockFile(QDir::temp().filePath("locker-test/other.xml")));
    FileAccessLocker::unlockFile(QDir::temp().filePath("locker-test/other.xml"));
    FileAccessLocker::unlockFile(path);
    EXPECT_TRUE(FileAccessLocker::tryLockFile(path));
    FileAccessLocker::unlockFile(path);
}

TEST(FileAccessLocker, UnlockingAPathThatIsNotHeldIsTraced)
{
    KorvTest::TraceCapture traces;
    FileAccessLocker::unlockFile("/nowhere/never-locked.xml");
    EXPECT_TRUE(traces.contains(
        Basalt::Trace::Error, "FileAccessLocker::unlockFile # /nowhere/never-locked.xml is not locked"));
}

// Threads that each add to a counter in two steps under the lock: without exclusive access some
// increments would be lost or the inside count would exceed one.
TEST(FileAccessLocker, HoldersOfOnePathNeverOverlap)
{
    constexpr int threadCount = 6;
    constexpr int roundCount = 200;
    const QString path = QDir::temp().filePath("locker-test/shared.xml");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Deliberately not atomic: only the file lock protects it.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < roundCount; ++round) {
                FileAccessLocker::lockFile(path);
                // fetch_add returns the earlier value, so anything but 0 means that another thread
                // is inside.
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                const int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
                // The thread must leave the count before unlocking, or the next holder could be
                // reported as an overlap.
                inside.fetch_sub(1);
                FileAccessLocker::unlockFile(path);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, threadCount * roundCount);
}

TEST(FileAccessLocker, AWaitingHolderGetsThePathWhenItIsReleased)
{
    const QString path = QDir::temp().filePath("locker-test/waited.xml");
    FileAccessLocker::lockFile(path);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        FileAccessLocker::lockFile(path);
        acquired = true;
        FileAccessLocker::unlockFile(path);
    });
    // Gives the waiter time to reach the lock. If it starts late, acquired is still false and the
    // check holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    FileAccessLocker::unlockFile(path);
    // Returns only once the waiter has had the lock, so a lost wake-up would hang here.
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

/*
 * Checks recursive and plain locking, early release by Guard, and demangling with its fallbacks.
 */
#include <Basalt/Demangle.h>
#include <Basalt/Guard.h>
#include <Basalt/Mutex.h>

#include <gtest/gtest.h>

#include <thread>

namespace {
struct SomeType
{
    virtual ~SomeType() = default;
};
} // namespace

TEST(Mutex, RecursiveMutexCanBeTakenTwiceByOneThread)
{
    Basalt::Mutex mutex(true);
    Basalt::Guard outer(mutex);
    // Succeeds because this thread already owns the recursive mutex; the unlock below balances
    // this lock, while outer keeps its own.
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(Mutex, TryLockFailsWhileAnotherThreadHoldsIt)
{
    Basalt::Mutex mutex(false);
    Basalt::Guard guard(mutex);
    bool taken = true;
    // Tried from another thread, because try_lock on a plain mutex its own thread holds is
    // undefined.
    std::thread other([&] {
        Basalt::TryGuard attempt(mutex);
        taken = attempt.owns();
    });
    // The join orders the write to taken before the read, so a plain bool is enough.
    other.join();
    EXPECT_FALSE(taken);
    guard.unlock();
    std::thread later([&] {
        Basalt::TryGuard attempt(mutex);
        taken = attempt.owns();
    });
    later.join();
    EXPECT_TRUE(taken);
}

TEST(Mutex, ProcessWideMutexesAreRecursive)
{
    Basalt::Guard once(Basalt::s_onceMutex);
    Basalt::Guard singleton(Basalt::s_singletonMutex);
    // Taken again while both are held; a plain mutex would deadlock here.
    Basalt::Guard onceAgain(Basalt::s_onceMutex);
    SUCCEED();
}

TEST(Demangle, GivesAReadableClassName)
{
    SomeType object;
    EXPECT_TRUE(Basalt::typeName(object).contains("SomeType"));
    // Text that does not decode must come back unchanged.
    EXPECT_EQ(Basalt::demangle("not a mangled name"), "not a mangled name");
    EXPECT_TRUE(Basalt::demangle(nullptr).isEmpty());
}

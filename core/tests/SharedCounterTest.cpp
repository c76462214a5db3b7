/*
 * Exercises the counter's arithmetic, the sharing between handles, and its waits, with counts
 * coming from other threads or from timers on the waiting thread. Captured traces are compared as
 * well, because which failures are traced is part of the behaviour. Waits for a count made
 * elsewhere get 30 seconds, which costs little since they end soon after the count arrives, while
 * tests of the time-out itself use 0.2 seconds or less. The Valgrind flag belongs to the whole
 * process, so a fixture sets and clears it around its tests.
 */
#include <KorvCore/ExecutionEnvironment.h>
#include <KorvCore/SharedCounterT.h>

#include <Basalt/Sleep.h>
#include <Basalt/TimeStamp.h>
#include <KorvTest/TraceCapture.h>

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using Basalt::Trace;
using KorvCore::SharedCounterT;
using KorvTest::TraceCapture;

namespace {

// Its tests run once for each type in CounterTypes, the same three types the template is
// instantiated for.
template <typename T>
class SharedCounterTyped : public ::testing::Test
{ };

using CounterTypes = ::testing::Types<int, long long, unsigned long long>;
TYPED_TEST_SUITE(SharedCounterTyped, CounterTypes);

// Sets the inside-Valgrind flag for one test; the process-wide flag is cleared again afterwards.
class InsideValgrind : public ::testing::Test
{
protected:
    void SetUp() override { KorvCore::ExecutionEnvironment::setInsideValgrind(true); }
    // Without this, later tests in the same process would have their limits stretched too.
    void TearDown() override { KorvCore::ExecutionEnvironment::setInsideValgrind(false); }
};

double secondsSince(const Basalt::TimeStamp& start)
{
    return start.sinceSecondsD();
}

} // namespace

TYPED_TEST(SharedCounterTyped, CountsAndResets)
{
    // A const handle is enough for counting and resetting, since only the shared value changes.
    const SharedCounterT<TypeParam> counter;
    EXPECT_EQ(counter.value(), TypeParam(0));
    EXPECT_EQ(counter.increment(), TypeParam(1));
    EXPECT_EQ(counter.increment(TypeParam(5)), TypeParam(6));
    EXPECT_EQ(++counter, TypeParam(7));
    EXPECT_TRUE(counter == TypeParam(7));
    counter.reset(TypeParam(0));
    EXPECT_EQ(counter.value(), TypeParam(0));
    EXPECT_EQ(SharedCounterT<TypeParam>(TypeParam(42)).value(), TypeParam(42));
}

TYPED_TEST(SharedCounterTyped, IncrementWrapsAtTheTopOfTheType)
{
    // Runs under UBSan: returning the new value must not be a signed overflow.
    const TypeParam top = std::numeric_limits<TypeParam>::max();
    const SharedCounterT<TypeParam> counter(top);
    // One past the top is the bottom of the type: 0 for the unsigned type, the most negative value
    // for the signed ones.
    EXPECT_EQ(counter.increment(), std::numeric_limits<TypeParam>::min());
    EXPECT_EQ(counter.value(), std::numeric_limits<TypeParam>::min());
}

TEST(SharedCounter, CopiesShareOneCounterThatOutlivesTheFirstHandle)
{
    auto first = std::make_unique<SharedCounterT<int>>();
    const SharedCounterT<int> copy = *first;
    first->increment();
    first->increment(2);
    EXPECT_EQ(copy.value(), 3);
    // This resets the unique_ptr, not the counter: the first handle is destroyed while the copy
    // keeps the counter at 3.
    first.reset();
    EXPECT_EQ(copy.increment(), 4);

    SharedCounterT<int> assigned(100);
    // Assignment drops the counter that stood at 100 and joins the one at 4, so the next count
    // gives 5 through both handles.
    assigned = copy;
    EXPECT_EQ(assigned.increment(), 5);
    EXPECT_EQ(copy.value(), 5);

    // The move takes over the shared pointer and leaves the source without a counter, so the
    // source is not used after this.
    const SharedCounterT<int> moved(std::move(assigned));
    EXPECT_EQ(moved.increment(), 6);
    EXPECT_EQ(copy.value(), 6);
}

TEST(SharedCounter, ThreadsCountWhileTheGuiThreadWaitsInAnEventLoop)
{
    constexpr int threadCount = 4;
    constexpr int perThread = 20000;
    const SharedCounterT<long long> counter;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // Captured by value, so each thread counts through its own handle on the one counter.
        threads.emplace_back([counter] {
            for (int n = 0; n < perThread; ++n)
                counter.increment();
        });
    }
    // The threads add 4 * 20000 = 80000 in total and nothing goes beyond that, so the value stays
    // there and the equality wait cannot miss it.
    EXPECT_TRUE(counter.execUntilValueEquals(threadCount * perThread, 30.0f));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter.value(), threadCount * perThread);
}

TEST(SharedCounter, SeveralThreadsWaitInTheirOwnEventLoops)
{
    // Each waiting thread runs its own nested loop; the GUI thread does the counting.
    const SharedCounterT<int> counter;
    const SharedCounterT<int> satisfied;
    std::vector<std::unique_ptr<QThread>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back(QThread::create([counter, satisfied] {
            // The count stops at 50 and stays there, so a thread that begins its wait late still
            // succeeds.
            if (counter.execUntilValueReached(50, 30.0f))
                satisfied.increment();
        }));
        waiters.back()->start();
    }
    for (int n = 0; n < 50; ++n) {
        counter.increment();
        // Spreads the counting over at least about 50 ms, so that polls can fall in the middle of
        // it.
        Basalt::sleep(1);
    }
    // All waiters must have finished before the number of satisfied ones is read.
    for (auto& waiter : waiters)
        waiter->wait();
    EXPECT_EQ(satisfied.value(), 3);
}

TEST(SharedCounter, ReachedComparesByTheSignOfTheType)
{
    TraceCapture capture;
    // Read as signed, 2^63 would be negative and thus below 3; the unsigned comparison must find
    // it reached.
    const SharedCounterT<unsigned long long> large(1ull << 63);
    EXPECT_TRUE(large.execUntilValueReached(3, 5.0f));

    const SharedCounterT<long long> negative(-1);
    // Quiet, because this failure is expected and the check below allows no trace of warning level
    // or above.
    EXPECT_FALSE(negative.execUntilValueReached(3, 0.05f, true));
    EXPECT_EQ(capture.countAtLeast(Trace::Warning), 0) << capture.dump().constData();
}

TEST(SharedCounter, ExecWaitChecksFirstAtTheFirstTickAndDeliversQueuedWork)
{
    // The condition holds from the start, yet the loop runs: work queued on the thread is delivered.
    const SharedCounterT<int> counter(1);
    bool delivered = false;
    // A zero timer fires only when an event loop runs, so the flag shows that the wait did not
    // return straight from the comparison.
    QTimer::singleShot(0, [&delivered] { delivered = true; });
    EXPECT_TRUE(counter.execUntilValueEquals(1, 5.0f));
    EXPECT_TRUE(delivered);
}

TEST(SharedCounter, ExecWaitSeesCountsMadeByTimersOfItsThread)
{
    const SharedCounterT<int> counter;
    // The test thread is busy in the wait, so only the nested loop can fire this timer; without
    // event delivery the count would stay 0.
    QTimer::singleShot(20, [counter] { counter.increment(); });
    EXPECT_TRUE(counter.execUntilValueEquals(1, 30.0f));
}

TEST(SharedCounter, ExecWaitTimesOutWithTrace)
{
    TraceCapture capture;
    const SharedCounterT<int> counter;
    const Basalt::TimeStamp start = Basalt::TimeStamp::currentTime();
    EXPECT_FALSE(counter.execUntilValueEquals(1, 0.2f, false));
    // Coarse timers may fire a little early; the wait must not end long before its limit.
    EXPECT_GE(secondsSince(start), 0.15);
    // The expected text stops before the elapsed time, which varies from run to run.
    EXPECT_EQ(capture.count(Trace::Error,
                  "SharedCounterT<int>::execUntil # Condition not satisfied (timed out), "
                  "current: 0, reference: 1, time: "),
        1)
        << capture.dump().constData();
}

TEST(SharedCounter, QuietExecWaitTimesOutSilently)
{
    TraceCapture capture;
    const SharedCounterT<int> counter;
    // Both exec waits share one implementation, and each must pass the quiet argument on to it.
    EXPECT_FALSE(counter.execUntilValueEquals(1, 0.05f, true));
    EXPECT_FALSE(counter.execUntilValueReached(1, 0.05f, true));
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(SharedCounter, UnsignedValuesAreTracedUnsigned)
{
    TraceCapture capture;
    // 2^63 is the smallest value that a signed 64-bit format would print as negative.
    const SharedCounterT<unsigned long long> counter(1ull << 63);
    EXPECT_FALSE(counter.execUntilValueEquals(1, 0.02f));
    EXPECT_TRUE(capture.contains(Trace::Error,
        "SharedCounterT<unsigned long long>::execUntil # Condition not "
        "satisfied (timed out), current: 9223372036854775808, reference: 1"))
        << capture.dump().constData();
}

TEST(SharedCounter, ExecWaitEndedFromOutsideSaysSo)
{
    TraceCapture capture;
    const SharedCounterT<int> counter;
    // A second counter serves as the start signal: it reaches 1 once the thread's work has begun,
    // so exit() below is called on a running thread.
    const SharedCounterT<int> waiting;
    // Starts as true, so that the false expected below can only come from the wait.
    bool result = true;
    std::unique_ptr<QThread> waiter(QThread::create([&result, counter, waiting] {
        waiting.increment();
        result = counter.execUntilValueEquals(1, 30.0f);
    }));
    waiter->start();
    ASSERT_TRUE(waiting.sleepUntilValueEquals(1, 30.0f));
    // Ends every event loop of that thread, including one that has yet to start.
    waiter->exit(5);
    // The result is written by the other thread, so it is read only after that thread has
    // finished; the assertion stops the test if it has not.
    ASSERT_TRUE(waiter->wait(30000));
    EXPECT_FALSE(result);
    EXPECT_EQ(capture.count(Trace::Error,
                  "Condition not satisfied (event loop exited externally), current: 0, "
                  "reference: 1"),
        1)
        << capture.dump().constData();
}

TEST(SharedCounter, LoopWaitProcessesEventsAndSleepWaitDoesNot)
{
    TraceCapture capture;
    const SharedCounterT<int> counter;
    QTimer::singleShot(20, [counter] { counter.increment(); });
    // The timer is due after 20 ms, but this wait sleeps for 100 ms without processing events, so
    // the count is still 0 at the end.
    EXPECT_FALSE(counter.sleepUntilValueEquals(1, 0.1f));
    // The overdue timer is delivered by the first processEvents calls, which brings the count to
    // 1.
    EXPECT_TRUE(counter.loopUntilValueEquals(1, 30.0f));
    // Nothing counts any further, so the value stays at 1 and this wait runs out of time.
    EXPECT_FALSE(counter.loopUntilValueEquals(2, 0.05f));
    // The polling waits fail silently.
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(SharedCounter, SleepWaitSeesAnotherThreadCount)
{
    const SharedCounterT<unsigned long long> counter;
    // The count goes from 0 to 7 in one step after a pause, so the wait normally starts while the
    // value is still 0.
    std::thread counting([counter] {
        Basalt::sleep(20);
        counter.increment(7);
    });
    EXPECT_TRUE(counter.sleepUntilValueEquals(7, 30.0f));
    counting.join();
}

TEST(SharedCounter, NoTimeLeftReturnsAtOnceWithTheCurrentComparison)
{
    // A limit of zero or less must not start a timer that never fires: every wait answers from the
    // value as it is. (Were the limit handed to a timer, the negative ones would never end.)
    using Wait = std::function<bool(const SharedCounterT<int>&, int, float)>;
    struct Case
    {
        const char* name;
        Wait wait;
    };
    // The exec waits are called with quiet set, since half of the calls below are meant to fail.
    const Case waits[] = {
        {"execUntilValueEquals",
            [](const SharedCounterT<int>& c, int ref, float s) { return c.execUntilValueEquals(ref, s, true); }},
        {"execUntilValueReached",
            [](const SharedCounterT<int>& c, int ref, float s) { return c.execUntilValueReached(ref, s, true); }},
        {"loopUntilValueEquals",
            [](const SharedCounterT<int>& c, int ref, float s) { return c.loopUntilValueEquals(ref, s); }},
        {"sleepUntilValueEquals",
            [](const SharedCounterT<int>& c, int ref, float s) { return c.sleepUntilValueEquals(ref, s); }},
    };
    // NaN compares false with everything, so it shows whether each wait words its time check to
    // count NaN as no time.
    const float limits[] = {0.0f, -1.0f, -1e9f, std::nanf("")};
    const SharedCounterT<int> counter;
    for (const Case& c : waits) {
        for (float limit : limits) {
            // Each limit is tried with the value off the reference and then on it, so a wait that
            // always gave the same answer would fail one of the two checks.
            counter.reset(0);
            EXPECT_FALSE(c.wait(counter, 1, limit)) << c.name << " " << limit;
            counter.reset(1);
            EXPECT_TRUE(c.wait(counter, 1, limit)) << c.name << " " << limit;
        }
    }
}

TEST(SharedCounter, ExecWaitWithoutTimeLeftStillTracesItsFailure)
{
    TraceCapture capture;
    const SharedCounterT<int> counter;
    // Without a loop the result keeps its initial time-out code, so the trace gives the same
    // reason as a real time-out.
    EXPECT_FALSE(counter.execUntilValueEquals(1, 0.0f));
    EXPECT_EQ(capture.count(Trace::Error, "Condition not satisfied (timed out), current: 0, reference: 1"), 1)
        << capture.dump().constData();
}

TEST_F(InsideValgrind, WaitsStretchTheirTimeOutsThirtyFold)
{
    using Wait = std::function<bool(const SharedCounterT<int>&)>;
    struct Case
    {
        const char* warning;
        Wait wait;
    };
    // 0.02 s times 30 is 0.6 s, which the warning prints as 0.60. Both exec waits report under the
    // name execUntil, because the stretching happens in their shared implementation.
    const Case cases[] = {
        {"SharedCounterT<int>::execUntil # Inside valgrind, increased timeout to 0.60 seconds",
            [](const SharedCounterT<int>& c) { return c.execUntilValueEquals(1, 0.02f, true); }},
        {"SharedCounterT<int>::execUntil # Inside valgrind, increased timeout to 0.60 seconds",
            [](const SharedCounterT<int>& c) { return c.execUntilValueReached(1, 0.02f, true); }},
        {"SharedCounterT<int>::loopUntilValueEquals # Inside valgrind, increased timeout to 0.60 seconds",
            [](const SharedCounterT<int>& c) { return c.loopUntilValueEquals(1, 0.02f); }},
        {"SharedCounterT<int>::sleepUntilValueEquals # Inside valgrind, increased timeout to 0.60 seconds",
            [](const SharedCounterT<int>& c) { return c.sleepUntilValueEquals(1, 0.02f); }},
    };
    for (const Case& c : cases) {
        // A new capture for each case, since the first two expect the same text and a shared one
        // would count it twice.
        TraceCapture capture;
        const SharedCounterT<int> counter;
        const Basalt::TimeStamp start = Basalt::TimeStamp::currentTime();
        EXPECT_FALSE(c.wait(counter)) << c.warning;
        // Shows that the longer limit is really waited for and not just announced; 0.5 instead of
        // 0.6 leaves room for timers that fire early.
        EXPECT_GE(secondsSince(start), 0.5) << c.warning;
        // The quiet argument silences the trace of the failure, not this warning.
        EXPECT_EQ(capture.count(Trace::Warning, c.warning), 1) << capture.dump().constData();
    }
}

TEST_F(InsideValgrind, NoTimeLeftIsNotStretched)
{
    TraceCapture capture;
    const SharedCounterT<int> counter;
    // One polling wait and one exec wait, with limits of zero and below: both must return without
    // announcing a longer time-out.
    EXPECT_FALSE(counter.sleepUntilValueEquals(1, 0.0f));
    EXPECT_FALSE(counter.execUntilValueEquals(1, -1.0f, true));
    EXPECT_EQ(capture.count(Trace::Warning, "Inside valgrind"), 0) << capture.dump().constData();
}

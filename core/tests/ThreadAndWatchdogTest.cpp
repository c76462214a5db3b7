/*
 * Exercises a thread base class, a time-out watchdog and a scoped flag guard. The thread and
 * watchdog tests open a TraceCapture before the object under test, so lines traced up to its
 * destruction are counted too. Work goes into WorkThread as a closure, and its results may be read
 * once wait() has succeeded. A watchdog can time out only while the thread that built it runs an
 * event loop, so the tests run one for a time well past the limit and then count the trace lines.
 */
#include <KorvCore/BoolGuard.h>
#include <KorvCore/KorvThread.h>
#include <KorvCore/SharedCounterT.h>
#include <KorvCore/TimeoutWarning.h>

#include <Basalt/Sleep.h>
#include <KorvTest/TraceCapture.h>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

using Basalt::Trace;
using KorvCore::TimeoutWarning;
using KorvTest::TraceCapture;

namespace KorvCoreTest {

// Runs a given closure as the thread's body. The closures here refer to locals of the test, so
// those must be declared before the thread and outlive it.
class WorkThread : public KorvCore::KorvThread
{
public:
    explicit WorkThread(std::function<void()> work)
        : m_work(std::move(work))
    {
        // finished is emitted on the thread itself; count it there.
        connect(
            this, &QThread::finished, this, [this] { m_finished.store(true); }, Qt::DirectConnection);
    }

    // Already settled when wait() returns: the direct connection stores the flag on the worker,
    // whereas a queued one would need an event loop in the test thread.
    bool finishedSignalled() const { return m_finished.load(); }

protected:
    void threadMain() override { m_work(); }

private:
    std::function<void()> m_work;
    // Written on the worker and read by the test thread, hence atomic.
    std::atomic<bool> m_finished{false};
};

} // namespace KorvCoreTest

namespace {

using KorvCoreTest::WorkThread;

// Lets the GUI thread's event loop run, so that watchdog timers can fire.
void runEventsFor(int milliseconds)
{
    // The timer quits only this nested loop, so other timers of the thread can fire until the time
    // is up.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Beginnings of the two trace lines; the tests append the watchdog's name.
const QByteArray timedOutTrace = "TimeoutWarning # Timed out: ";
const QByteArray destroyedEarlyTrace = "TimeoutWarning::~TimeoutWarning # Destroyed before completing: ";

} // namespace

TEST(KorvThread, RunsItsWorkOnTheNewThread)
{
    TraceCapture capture;
    std::thread::id workerId;
    WorkThread thread([&workerId] { workerId = std::this_thread::get_id(); });
    thread.start();
    // The limit turns a hang into a failed assertion. The plain workerId may be read only after a
    // successful wait.
    ASSERT_TRUE(thread.wait(30000));
    // A default id stands for no thread, so this fails if the work never ran; the next line fails
    // if it ran on the caller.
    EXPECT_NE(workerId, std::thread::id());
    EXPECT_NE(workerId, std::this_thread::get_id());
    EXPECT_TRUE(thread.finishedSignalled());
    EXPECT_EQ(capture.countAtLeast(Trace::Warning), 0) << capture.dump().constData();
}

TEST(KorvThread, EscapingExceptionsAreTracedAndTheThreadFinishes)
{
    struct Case
    {
        const char* name;
        std::function<void()> work;
        QByteArray expected;
    };
    // An int is no std::exception and has no message to trace, so the second case expects fixed
    // text only.
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("boom"); }, "::run # \"worker-1\" Caught exception boom"},
        {"unknown", [] { throw 42; }, "::run # Caught unknown exception"},
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        WorkThread thread(c.work);
        // Set before the start, so that the name is in place when the error is traced.
        thread.setObjectName(QStringLiteral("worker-1"));
        thread.start();
        ASSERT_TRUE(thread.wait(30000)) << c.name;
        EXPECT_TRUE(thread.finishedSignalled()) << c.name;
        // Asserted, since first() below needs a non-empty list.
        ASSERT_EQ(capture.countAtLeast(Trace::Warning), 1) << c.name << "\n" << capture.dump().constData();
        const QByteArray line = capture.lines().first().text;
        EXPECT_EQ(capture.lines().first().level, Trace::Error) << c.name;
        EXPECT_TRUE(line.contains(c.expected)) << line.constData();
        // Names the dynamic class of the thread, readable.
        EXPECT_TRUE(line.startsWith("KorvCoreTest::WorkThread")) << line.constData();
    }
}

TEST(KorvThread, TerminationIsNotSwallowed)
{
    // Cancelling a thread unwinds its stack with a special exception; a handler that kept it would
    // abort the whole process.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports the unwinding of a cancelled thread as a stack overflow; "
                    "run this test in a build without sanitizers";
#endif
    TraceCapture capture;
    // The closure captures a copy, yet its increment must show in this counter: the copies share
    // one value.
    const KorvCore::SharedCounterT<int> running;
    WorkThread thread([running] {
        running.increment();
        // Never returns by itself, so only terminate() can end this thread.
        for (;;)
            Basalt::sleep(10);
    });
    thread.start();
    // Terminating before the closure is entered could miss the handlers that the test is about.
    ASSERT_TRUE(running.sleepUntilValueEquals(1, 30.0f));
    thread.terminate();
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_FALSE(capture.contains(Trace::Error, "Caught unknown exception")) << capture.dump().constData();
}

TEST(TimeoutWarning, CompletedInTimeTracesNothing)
{
    TraceCapture capture;
    {
        TimeoutWarning watchdog("fast job", 0.2f);
        runEventsFor(20);
        watchdog.complete();
        // With the 20 ms above this runs well past the 200 ms limit, so a timer that ignored
        // complete() would have traced.
        runEventsFor(400);
    }
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(TimeoutWarning, PassedLimitTracesOnceAndDestructionStaysSilent)
{
    TraceCapture capture;
    {
        TimeoutWarning watchdog(QStringLiteral("slow job"), 0.05f);
        runEventsFor(300);
        EXPECT_EQ(capture.count(Trace::Error, timedOutTrace + "slow job"), 1) << capture.dump().constData();
        // Completing late changes nothing; twice is harmless.
        watchdog.complete();
        watchdog.complete();
    }
    // Gives a leftover event the chance to trace before the total is taken; the destructor has
    // already run.
    runEventsFor(50);
    EXPECT_EQ(capture.lines().size(), 1) << capture.dump().constData();
}

TEST(TimeoutWarning, EarlyDestructionTracesAtOnceAndTheTimerFindsNothing)
{
    TraceCapture capture;
    {
        // No event is processed in this scope, so the trace can come only from the destructor.
        TimeoutWarning watchdog("abandoned job", 0.1f);
    }
    EXPECT_EQ(capture.count(Trace::Error, destroyedEarlyTrace + "abandoned job"), 1) << capture.dump().constData();
    // The 100 ms limit passes in here; a second line would mean that the timer outlived its
    // watchdog.
    runEventsFor(300);
    EXPECT_EQ(capture.lines().size(), 1) << capture.dump().constData();
}

TEST(TimeoutWarning, CompletionFromAnotherThreadCounts)
{
    TraceCapture capture;
    {
        TimeoutWarning watchdog("background job", 0.2f);
        std::thread worker([&watchdog] { watchdog.complete(); });
        // No events run until join() returns, so the timer cannot fire before the completion,
        // however slow the worker is.
        worker.join();
        runEventsFor(400);
    }
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(TimeoutWarning, NoTimeLeftTimesOutAtTheNextChance)
{
    // A limit of zero or less has passed already; Qt would refuse a negative timer, leaving the
    // watchdog to report an early destruction instead of the time-out.
    const float limits[] = {0.0f, -1.0f, std::nanf("")};
    // NaN compares false with every number, so a plain test for zero or less would let it through.
    for (float limit : limits) {
        TraceCapture capture;
        {
            TimeoutWarning watchdog("instant", limit);
            runEventsFor(50);
        }
        EXPECT_EQ(capture.count(Trace::Error, timedOutTrace + "instant"), 1) << limit << capture.dump().constData();
        EXPECT_EQ(capture.lines().size(), 1) << limit << capture.dump().constData();
    }
}

TEST(TimeoutWarning, TimesOutOnTheConstructingThreadsEventLoop)
{
    TraceCapture capture;
    WorkThread thread([] {
        // Built inside the closure, so its timer belongs to the worker and needs the loop started
        // below.
        TimeoutWarning watchdog("worker job", 0.05f);
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    });
    thread.start();
    // The GUI thread processes no events meanwhile.
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_EQ(capture.count(Trace::Error, timedOutTrace + "worker job"), 1) << capture.dump().constData();
    EXPECT_EQ(capture.lines().size(), 1) << capture.dump().constData();
}

TEST(BoolGuard, NestedGuardsRestoreTheOriginalValue)
{
    bool flag = false;
    {
        KorvCore::BoolGuard outer(flag);
        EXPECT_TRUE(flag);
        {
            KorvCore::BoolGuard inner(flag);
            EXPECT_TRUE(flag);
        }
        // The inner guard puts back the true it found; one that simply cleared the flag would fail
        // here.
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);

    bool alreadySet = true;
    {
        KorvCore::BoolGuard guard(alreadySet);
    }
    EXPECT_TRUE(alreadySet);
}

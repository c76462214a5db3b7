/*
 * Checks where background work runs and what becomes of its results and exceptions, for the shared
 * pool, the executor, single-shot tasks and calls queued to the main thread. Tests that change the
 * pool's thread count put it back, since the instance is shared with any other holder. The last
 * test needs an application object living on the test's own thread.
 */
#include <Basalt/BGThread.h>
#include <Basalt/BGThreadExecutor.h>
#include <Basalt/InvokeInMainThread.h>
#include <Basalt/SingleShotTask.h>
#include <KorvTest/TraceCapture.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TEST(BGThread, InstanceLivesWhileHeldAndIsShared)
{
    auto first = Basalt::BGThread::instance();
    auto second = Basalt::BGThread::instance();
    EXPECT_EQ(first, second);
    // Set through one pointer and read through the other, to show that both reach the same pool.
    first->run(3);
    EXPECT_EQ(second->threadCount(), 3);
}

TEST(BGThreadExecutor, FuturesCarryResultsAndExceptions)
{
    Basalt::BGThreadExecutor executor(Basalt::BGThread::instance());
    QFuture<int> value = executor.submit([] { return 6 * 7; });
    QFuture<int> failing = executor.submit([]() -> int { throw std::runtime_error("broken"); });
    value.waitForFinished();
    EXPECT_EQ(value.result(), 42);
    // The exception is stored in the future and thrown again in the waiting thread.
    EXPECT_THROW(failing.waitForFinished(), std::runtime_error);
}

TEST(BGThreadExecutor, AJobSubmittedFromAPoolJobRunsThereAndCannotHang)
{
    auto pool = Basalt::BGThread::instance();
    const int threads = pool->threadCount();
    // A single thread makes the hang certain if the inner job were queued instead of run in place.
    pool->run(1);
    EXPECT_FALSE(Basalt::BGThread::isPoolThread());
    std::atomic<bool> sameThread{false};
    std::atomic<int> result{0};
    QSemaphore done;
    pool->post([&] {
        QThread* outer = QThread::currentThread();
        Basalt::BGThreadExecutor executor(Basalt::BGThread::instance());
        QFuture<int> inner = executor.submit([&] {
            sameThread = QThread::currentThread() == outer && Basalt::BGThread::isPoolThread();
            return 7;
        });
        // Blocks the pool's one thread, so the inner job must already have run inside submit().
        inner.waitForFinished();
        result = inner.result();
        done.release();
    });
    // With one pool thread, queueing the inner job behind the outer one would never finish.
    ASSERT_TRUE(done.tryAcquire(1, 10000));
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(sameThread);
    pool->run(threads);
}

TEST(BGThreadExecutor, APoolWithoutThreadsRunsJobsOnTheCaller)
{
    auto pool = Basalt::BGThread::instance();
    const int threads = pool->threadCount();
    // Goes around run(), which would raise 0 to 1.
    pool->pool()->setMaxThreadCount(0);
    QThread* caller = QThread::currentThread();
    Basalt::BGThreadExecutor executor(pool);
    QFuture<bool> here = executor.submit([caller] { return QThread::currentThread() == caller; });
    // Checked without waiting: the job must have finished before submit() returned.
    ASSERT_TRUE(here.isFinished());
    EXPECT_TRUE(here.result());
    pool->run(threads);
}

TEST(SingleShotTask, RunsOffTheCallingThreadAndSurvivesExceptions)
{
    KorvTest::TraceCapture capture;
    std::atomic<bool> ran{false};
    std::atomic<bool> otherThread{false};
    QThread* caller = QThread::currentThread();
    // Started first, so the next task also shows that the pool goes on after an exception.
    Basalt::SingleShotTask::run([&] { throw std::runtime_error("task failed"); });
    Basalt::SingleShotTask::run([&] {
        otherThread = QThread::currentThread() != caller;
        ran = true;
    });
    // The tasks refer to locals of this test, so they must end before it returns.
    Basalt::SingleShotTask::waitForAll();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(otherThread);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "task failed"));
}

TEST(InvokeInMainThread, RunsLaterOnTheGuiThread)
{
    std::atomic<bool> ranOnMain{false};
    QThread* mainThread = QThread::currentThread();
    Basalt::SingleShotTask::run(
        [&] { EXPECT_TRUE(Basalt::invokeInMainThread([&] { ranOnMain = QThread::currentThread() == mainThread; })); });
    QElapsedTimer timer;
    timer.start();
    // The queued call needs this thread's event loop, so the test processes events instead of
    // sleeping, for up to 5 seconds.
    while (!ranOnMain && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ranOnMain);
}

#include <Basalt/BGThread.h>
#include <Basalt/BGThreadExecutor.h>
#include <Basalt/InvokeInMainThread.h>
#include <Basalt/SingleShotTask.h>
#include <KorvTest/TraceCapture.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TEST(BGThread, InstanceLivesWhileHeldAndIsShared)
{
    auto first = Basalt::BGThread::instance();
    auto second = Basalt::BGThread::instance();
    EXPECT_EQ(first, second);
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
    EXPECT_THROW(failing.waitForFinished(), std::runtime_error);
}

TEST(SingleShotTask, RunsOffTheCallingThreadAndSurvivesExceptions)
{
    KorvTest::TraceCapture capture;
    std::atomic<bool> ran{false};
    std::atomic<bool> otherThread{false};
    QThread* caller = QThread::currentThread();
    Basalt::SingleShotTask::run([&] { throw std::runtime_error("task failed"); });
    Basalt::SingleShotTask::run([&] {
        otherThread = QThread::currentThread() != caller;
        ran = true;
    });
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
        [&] { Basalt::invokeInMainThread([&] { ranOnMain = QThread::currentThread() == mainThread; }); });
    QElapsedTimer timer;
    timer.start();
    while (!ranOnMain && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ranOnMain);
}

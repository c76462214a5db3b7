/*
 * Checks the guard that lets one instance run per runtime folder, using a lock file in that
 * folder. Two guards in one process stand for two starts: the later one reports the earlier and
 * has its window brought back. The other tests cover a start before any window exists, a lock left
 * by a dead process and a folder where no lock can be made.
 */
#include <KorvaleLauncher/SingleInstance.h>

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using KorvaleLauncher::SingleInstance;

TEST(SingleInstance, TheFirstRunsTheSecondBringsItsWindowBack)
{
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    ASSERT_FALSE(first.isAlreadyRunning());
    EXPECT_TRUE(first.holdsLock());
    EXPECT_TRUE(QFile::exists(runtime.filePath("StrimblyUniqueMutex765nbv")));

    QMainWindow window;
    window.setWindowTitle("Strimbly");
    window.show();
    window.showMinimized();
    QTest::qWait(20);
    ASSERT_TRUE(window.isMinimized());

    SingleInstance second(runtime.path());
    EXPECT_TRUE(second.isAlreadyRunning());
    EXPECT_FALSE(second.holdsLock());
    // qWait keeps the event loop turning, which the first guard needs in order to react, as it
    // lives in this same thread.
    for (int waited = 0; window.isMinimized() && waited < 3000; waited += 10)
        QTest::qWait(10);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowState() & Qt::WindowActive || window.isActiveWindow());
}

TEST(SingleInstance, ASecondStartBeforeAnyWindowStillStops)
{
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    ASSERT_FALSE(first.isAlreadyRunning());
    SingleInstance second(runtime.path());
    EXPECT_TRUE(second.isAlreadyRunning());
}

TEST(SingleInstance, ACrashedRunsLockIsTakenOver)
{
    QTemporaryDir runtime;
    // A process that has ended: its number marks the lock as left behind.
    QProcess ended;
    // The shell prints its own process number and has ended once waitForFinished returns.
    ended.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray deadPid = ended.readAllStandardOutput().trimmed();
    ASSERT_FALSE(deadPid.isEmpty());
    QFile lock(runtime.filePath("StrimblyUniqueMutex765nbv"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The host name must be this machine's, because a process number can only be checked where it
    // was given out.
    lock.write(deadPid + "\nStrimbly\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    SingleInstance next(runtime.path());
    EXPECT_FALSE(next.isAlreadyRunning());
    EXPECT_TRUE(next.holdsLock());
}

TEST(SingleInstance, ALockThatCannotBeMadeLetsTheRunGoOn)
{
    // Folders cannot be created under /proc, so locking fails; the guard then neither holds the
    // lock nor reports another instance.
    SingleInstance guard("/proc/no-such-folder");
    EXPECT_FALSE(guard.isAlreadyRunning());
    EXPECT_FALSE(guard.holdsLock());
}

/*
 * Checks how the launcher picks one of five numbered log files for a new run and which names it
 * takes for its own. The tests fill a temporary folder with logs of chosen ages, ask for a path
 * and read the number back from the file name.
 */
#include <KorvaleLauncher/LogFiles.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using KorvaleLauncher::LogFiles;

namespace {

// Writes log number n with the given modification time (seconds after a fixed moment).
void writeLog(const QDir& dir, int number, int seconds)
{
    QFile file(LogFiles::path(dir.path(), number));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old run\n");
    // The text must reach the file before the time is set; written later, it would renew the
    // modification time.
    file.flush();
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + seconds), QFileDevice::FileModificationTime));
}

int chosenNumber(const QDir& dir)
{
    const QString name = QFileInfo(LogFiles::choose(dir.path())).fileName();
    // "app-log-" has 8 characters, so the digit stands at position 8: "app-log-3.txt" gives 3.
    return name.mid(8, 1).toInt();
}

} // namespace

TEST(LogFiles, ChoosesTheFirstFreeNumberElseTheOldest)
{
    // A free number wins over age: with 1, 2 and 4 present the answer is 3, although 4 is the
    // oldest. Among equally old files the lowest number wins.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> present; // number, modification seconds
        int expected;
    } const cases[] = {
        {"none", {}, 1},
        {"1, 2 and 4", {{1, 10}, {2, 5}, {4, 1}}, 3},
        {"five, number 4 oldest", {{1, 50}, {2, 40}, {3, 30}, {4, 10}, {5, 20}}, 4},
        {"five at equal times", {{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}}, 1},
        {"five, 2 and 5 equally old", {{1, 9}, {2, 3}, {3, 9}, {4, 9}, {5, 3}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temporary;
        const QDir dir(temporary.path());
        for (const auto& [number, seconds] : c.present)
            writeLog(dir, number, seconds);
        EXPECT_EQ(chosenNumber(dir), c.expected);
    }
}

TEST(LogFiles, FiveMoreStartsRewriteEachFileOnce)
{
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    // Higher numbers are older here: number 5 gets 95 seconds and number 1 gets 99, so the order
    // of reuse is 5, 4, 3, 2, 1.
    for (int number = 1; number <= 5; ++number)
        writeLog(dir, number, 100 - number);
    QSet<int> rewritten;
    for (int start = 0; start < 5; ++start) {
        const int number = chosenNumber(dir);
        rewritten.insert(number);
        // Makes the chosen file the newest, as a real run would, so the next start has to pick
        // another.
        writeLog(dir, number, 1000 + start);
    }
    EXPECT_EQ(rewritten, QSet<int>({1, 2, 3, 4, 5}));
}

TEST(LogFiles, KnowsItsOwnNames)
{
    EXPECT_TRUE(LogFiles::isLogName("app-log-1.txt"));
    EXPECT_TRUE(LogFiles::isLogName("app-log-5.txt"));
    EXPECT_FALSE(LogFiles::isLogName("app-log-6.txt"));
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(LogFiles::isLogName("app-log-1.txt.bak"));
    EXPECT_FALSE(LogFiles::isLogName("results.sqlite"));
}

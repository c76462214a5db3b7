/*
 * Exercises the results database through real files in temporary folders: what is stored and
 * summed up, and what open() does with a file that is damaged, of a newer schema or locked. Rows
 * come from one helper, so they differ only in exercise, points, maximum and the interrupted flag.
 * For the crash test the program starts itself again as a child that runs only the writing test,
 * kills it and reads back the database; an environment variable carries the path and stdout the
 * progress.
 */
#include <Userwell/ResultsStore.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using Userwell::GameResult;
using Userwell::ResultsStore;

namespace {

GameResult result(const char* exercise, int points, int maximum, bool interrupted = false)
{
    GameResult row;
    row.exerciseId = exercise;
    row.title = QStringLiteral("Title of %1").arg(exercise);
    row.instrument = QStringLiteral("violin");
    // The odd milliseconds show whether the date survives storage in full, as the first test
    // compares it with the row read back.
    row.dateUtc = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345), Qt::UTC);
    row.points = points;
    row.maximum = maximum;
    row.interrupted = interrupted;
    return row;
}

int pragma(const QString& path, const char* name)
{
    const QString connection = QStringLiteral("pragma-reader");
    int value = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA %1").arg(name)) && query.next())
            value = query.value(0).toInt();
    }
    // The database handle and the query went out of scope above, as Qt requires before a
    // connection is removed.
    QSqlDatabase::removeDatabase(connection);
    return value;
}

} // namespace

TEST(ResultsStore, KeepsEveryRowAndTheBestPerExercise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data/results.sqlite");
    {
        ResultsStore store;
        ASSERT_TRUE(store.open(path));
        ASSERT_TRUE(store.addResult(result("bundled:a.musicxml", 40, 100)));
        ASSERT_TRUE(store.addResult(result("bundled:a.musicxml", 90, 100, true)));
        ASSERT_TRUE(store.addResult(result("bundled:a.musicxml", 70, 110)));
        ASSERT_TRUE(store.addResult(result("user:b.musicxml", 5, 50, true)));
    }
    // The first store is gone by now, so everything below comes from the file and not from memory.
    ResultsStore store;
    ASSERT_TRUE(store.open(path));
    const auto rows = store.results();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].points, 90);
    EXPECT_TRUE(rows[1].interrupted);
    EXPECT_EQ(rows[0].dateUtc, result("x", 0, 0).dateUtc);
    EXPECT_EQ(rows[0].title, QString("Title of bundled:a.musicxml"));

    // An interrupted game is no best; the maximum is the latest estimate.
    const auto best = store.bestResults();
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].exerciseId, QByteArray("bundled:a.musicxml"));
    // For a.musicxml the finished games gave 40 and 70, so the best is 70 over 2 games; the
    // interrupted 90 counts for neither. For b.musicxml the only game was interrupted, which
    // leaves 0 and 0.
    EXPECT_EQ(best[0].bestPoints, 70);
    EXPECT_EQ(best[0].maximum, 110);
    EXPECT_EQ(best[0].games, 2);
    EXPECT_EQ(best[1].bestPoints, 0);
    EXPECT_EQ(best[1].games, 0);

    EXPECT_EQ(pragma(path, "user_version"), ResultsStore::schemaVersion);
}

TEST(ResultsStore, CountersAddUp)
{
    QTemporaryDir dir;
    ResultsStore store;
    ASSERT_TRUE(store.open(dir.filePath("results.sqlite")));
    EXPECT_EQ(store.counter("play-minutes"), 0.0);
    ASSERT_TRUE(store.addToCounter("play-minutes", 2.5));
    ASSERT_TRUE(store.addToCounter("play-minutes", 1.0));
    EXPECT_DOUBLE_EQ(store.counter("play-minutes"), 3.5);
}

TEST(ResultsStore, ABrokenFileIsMovedAsideNeverDeleted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    const QByteArray garbage(4096, 'x');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    ResultsStore store;
    ASSERT_TRUE(store.open(path));
    ASSERT_FALSE(store.setAsidePath().isEmpty());
    QFile aside(store.setAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    EXPECT_TRUE(store.addResult(result("bundled:a.musicxml", 1, 2)));
    EXPECT_EQ(store.results().size(), 1u);
}

TEST(ResultsStore, AFileOfANewerSchemaIsLeftUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        // 7 has to stay above ResultsStore::schemaVersion, or the file no longer counts as newer.
        QSqlQuery(db).exec("PRAGMA user_version=7");
    }
    QSqlDatabase::removeDatabase("newer");
    ResultsStore store;
    EXPECT_FALSE(store.open(path));
    EXPECT_FALSE(store.addResult(result("bundled:a.musicxml", 1, 2)));
    EXPECT_EQ(pragma(path, "user_version"), 7);
    EXPECT_TRUE(store.setAsidePath().isEmpty());
}

// Run as a child by the next test: appends results until killed, reporting each commit on stdout.
TEST(ResultsStoreChild, WriteUntilKilled)
{
    // Unset in a normal run of all tests, where the endless loop below must not start.
    const QByteArray path = qgetenv("KORV_RESULTS_CHILD_DB");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of ResultsStore.AKilledWriterLeavesEveryCommittedRowReadable";
    ResultsStore store;
    ASSERT_TRUE(store.open(QString::fromUtf8(path)));
    // Carries on after the rows already there, so points equal the row's position counted from 1
    // across all the writers.
    for (int n = int(store.results().size()) + 1;; ++n) {
        ASSERT_TRUE(store.addResult(result("bundled:a.musicxml", n, 1000)));
        std::printf("committed %d\n", n);
        // stdout is a pipe here and buffered in blocks; without the flush the parent would see
        // progress late or, after the kill, not at all.
        std::fflush(stdout);
    }
}

TEST(ResultsStore, AKilledWriterLeavesEveryCommittedRowReadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    int committed = 0;
    // Three writers in turn, each killed at whatever point it has reached.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KORV_RESULTS_CHILD_DB", path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ResultsStoreChild.WriteUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        const int goal = committed + 20;
        while (committed < goal && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                // gtest prints its own lines to the same stdout, so they are skipped; the prefix
                // is 10 characters long, and "committed 21" gives 21.
                if (line.startsWith("committed "))
                    committed = line.mid(10).toInt();
            }
        }
        child.kill();
        child.waitForFinished();
        child.readAll();
        ASSERT_GE(committed, goal) << "the child stopped writing early";

        ResultsStore store;
        ASSERT_TRUE(store.open(path));
        EXPECT_TRUE(store.setAsidePath().isEmpty()) << "the killed writer's file failed the check";
        const auto rows = store.results();
        // A row can be committed before its line is printed or read, so the file may hold more
        // rows than were counted, but must not hold fewer.
        ASSERT_GE(int(rows.size()), committed);
        for (int i = 0; i < int(rows.size()); ++i) {
            ASSERT_EQ(rows[i].points, i + 1);
            EXPECT_EQ(rows[i].maximum, 1000);
        }
        // The next goal starts from the real count: with 23 rows it is 43, and the next child
        // begins at 24.
        committed = int(rows.size());
    }
}

TEST(ResultsStore, AFileHeldByAnotherWriterIsInUseNotBroken)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery query(other);
        // With a rollback journal the exclusive transaction shuts out readers too; in WAL mode
        // they would still get in.
        ASSERT_TRUE(query.exec("PRAGMA journal_mode=DELETE"));
        ASSERT_TRUE(query.exec("CREATE TABLE t (x INTEGER)"));
        ASSERT_TRUE(query.exec("BEGIN EXCLUSIVE"));
        ASSERT_TRUE(query.exec("INSERT INTO t VALUES (1)"));

        ResultsStore store;
        EXPECT_FALSE(store.open(path));
        EXPECT_TRUE(store.setAsidePath().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(path));

        ASSERT_TRUE(query.exec("COMMIT"));
        other.close();
    }
    QSqlDatabase::removeDatabase("other-writer");
    ResultsStore store;
    ASSERT_TRUE(store.open(path));
    EXPECT_TRUE(store.setAsidePath().isEmpty());
    EXPECT_TRUE(store.addResult(result("bundled:a.musicxml", 1, 2)));
}

#pragma once

#include <Cloudlink/cloudlink_export.h>
#include <Userwell/GameResult.h>

#include <QString>

#include <vector>

namespace Userwell {

// The results of every game and the play counters, in one SQLite file (results.sqlite in the
// application data folder, outside the user-data folder that a rebuild deletes). Each result is one
// transaction, written with the journal in WAL mode and synchronous FULL, so a crash or a kill at any
// moment leaves every committed row readable. A file that does not open or fails the integrity check
// is moved aside, never deleted, and a fresh one is started. The schema version is the file's
// user_version. One store per thread: the connection belongs to the thread that opened it.
class CLOUDLINK_EXPORT ResultsStore
{
public:
    static constexpr int schemaVersion = 1;
    static constexpr const char* fileName = "results.sqlite";
    // How long a statement waits for another connection's lock.
    static constexpr int busyMilliseconds = 2000;

    ResultsStore();
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // False, traced, when no usable database can be had at the path: the folder cannot be made, a
    // broken file cannot be moved aside, the file was written by a newer schema (left untouched), or
    // another connection keeps it busy beyond the busy time-out (in use, so not moved aside).
    [[nodiscard]] bool open(const QString& path);
    bool isOpen() const;
    void close();
    const QString& path() const { return m_path; }
    // Where the last broken file was moved; empty when none was.
    const QString& setAsidePath() const { return m_setAsidePath; }

    // False, traced, when the store is closed or the row could not be committed.
    [[nodiscard]] bool addResult(const GameResult& result);
    // Every row, oldest first.
    std::vector<GameResult> results() const;
    // One entry per exercise with results, ordered by exercise id.
    std::vector<BestResult> bestResults() const;

    // Adds to a named counter (play minutes, game count); false, traced, when closed or not committed.
    [[nodiscard]] bool addToCounter(const QByteArray& name, double amount);
    // 0 for a counter never added to.
    double counter(const QByteArray& name) const;

private:
    enum class Integrity { Ok, Broken, Busy };

    // Broken or Busy, traced, when the file cannot be used now.
    [[nodiscard]] Integrity openConnection();
    [[nodiscard]] Integrity checkIntegrity();
    // False, traced and the file left where it is, when it cannot be moved.
    [[nodiscard]] bool setAside();
    // False when the schema cannot be read or made, or is newer than ours (then left untouched).
    [[nodiscard]] bool prepareSchema();

    QString m_connectionName;
    QString m_path;
    QString m_setAsidePath;
};

} // namespace Userwell

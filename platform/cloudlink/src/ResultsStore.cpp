/*
 * Keeps game results and counters in one SQLite file through Qt's SQL classes. Opening does the
 * whole preparation: connect, check the file, move a broken one aside and connect afresh, then
 * make or verify the schema; when it fails, the connection is closed again. No database handle is
 * kept as a member: the methods look the connection up by its name each time. On a closed store,
 * reads give an empty list or 0 and writes give false.
 */
#include <Userwell/ResultsStore.h>

#include <Basalt/Trace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

using Basalt::Trace;

namespace Userwell {

namespace {

// Gives each store a connection name of its own, because Qt keeps connections in one table for the
// whole process and a name added twice replaces the earlier connection. Atomic, since stores may
// be made on several threads.
std::atomic<int> s_connectionCounter{0};

bool exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    Trace::error("ResultsStore::exec # %s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

// SQLITE_BUSY and SQLITE_LOCKED: the file is in use by another connection, which says nothing of its
// health.
bool isBusyCode(const QString& code)
{
    // Qt hands over the native error code as a string, so the numbers are compared as text.
    return code == QLatin1String("5") || code == QLatin1String("6");
}

} // namespace

ResultsStore::ResultsStore()
    : m_connectionName(QStringLiteral("Userwell.ResultsStore.%1").arg(++s_connectionCounter))
{ }

ResultsStore::~ResultsStore()
{
    close();
}

bool ResultsStore::isOpen() const
{
    // The false keeps Qt from opening a closed connection merely because it was asked for.
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void ResultsStore::close()
{
    // Makes a repeated close harmless: open calls it first and again on its failure paths, and the
    // destructor once more.
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The inner block ends the life of this handle before removeDatabase, which must not be
        // called while a handle to the connection still exists.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ResultsStore::open(const QString& path)
{
    // A store may be opened again: the old connection goes first, and the set-aside path then
    // speaks of this opening only.
    close();
    m_path = path;
    m_setAsidePath.clear();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Trace::error("ResultsStore::open # Cannot make the folder of %s", qPrintable(path));
        return false;
    }
    // Only a file that already exists is checked; for a missing one SQLite makes a new file when
    // the connection is used below.
    if (QFileInfo::exists(path)) {
        Integrity integrity = openConnection();
        if (integrity == Integrity::Ok)
            integrity = checkIntegrity();
        if (integrity == Integrity::Busy) {
            // Another writer holds the file: it is in use, not broken.
            close();
            return false;
        }
        if (integrity == Integrity::Broken) {
            // Closed before the move, since Windows does not rename a file that the connection
            // still holds open.
            close();
            if (!setAside())
                return false;
        }
    }
    // Still open if the existing file passed its check. Closed if there was no file or it has just
    // been moved aside, and then a fresh file is started here. A second failure is final.
    if (!isOpen()) {
        close();
        if (openConnection() != Integrity::Ok) {
            close();
            return false;
        }
    }
    if (!prepareSchema()) {
        close();
        return false;
    }
    return true;
}

// On failure the connection stays registered under its name; open then calls close to remove it.
ResultsStore::Integrity ResultsStore::openConnection()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    // Wait for another connection's lock from the first statement on, the journal switch included.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMilliseconds));
    // SQLite puts off reading the file, so one that is no database usually gets past this call and
    // shows up at the journal switch below.
    if (!db.open()) {
        Trace::error("ResultsStore::openConnection # %s: %s", qPrintable(m_path), qPrintable(db.lastError().text()));
        return Integrity::Broken;
    }
    // A writer that is killed mid-transaction leaves the WAL to be rolled back at the next open;
    // synchronous FULL makes every commit durable before addResult returns.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        const QString code = query.lastError().nativeErrorCode();
        Trace::error("ResultsStore::openConnection # %s: no WAL journal: %s (%s)", qPrintable(m_path),
            qPrintable(query.lastError().text()), qPrintable(code));
        return isBusyCode(code) ? Integrity::Busy : Integrity::Broken;
    }
    // Unlike the WAL mode, which the file remembers, this setting belongs to the connection and is
    // made at every open.
    return exec(db, QStringLiteral("PRAGMA synchronous=FULL")) ? Integrity::Ok : Integrity::Broken;
}

ResultsStore::Integrity ResultsStore::checkIntegrity()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next()) {
        const QString code = query.lastError().nativeErrorCode();
        Trace::error("ResultsStore::checkIntegrity # %s: %s (%s)", qPrintable(m_path),
            qPrintable(query.lastError().text()), qPrintable(code));
        return isBusyCode(code) ? Integrity::Busy : Integrity::Broken;
    }
    const QString answer = query.value(0).toString();
    // A sound file gives the single row "ok"; otherwise the rows describe the damage, and the
    // first is enough to decide.
    if (answer != QLatin1String("ok")) {
        Trace::error("ResultsStore::checkIntegrity # %s: %s", qPrintable(m_path), qPrintable(answer));
        return Integrity::Broken;
    }
    return Integrity::Ok;
}

// Expects the connection to be closed. The database file moves first, so if that fails its
// journals are still beside it and nothing has changed.
bool ResultsStore::setAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = m_path + QStringLiteral(".broken-") + stamp;
    // A second broken file within the same second gets the ending -2, the next -3; QFile::rename
    // does not overwrite an existing target.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(m_path, target)) {
        Trace::error("ResultsStore::setAside # Cannot move %s aside to %s", qPrintable(m_path), qPrintable(target));
        return false;
    }
    // The journal files belong to the broken file and go with it; a fresh file must not replay them.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString journal = m_path + QLatin1String(suffix);
        // SQLite finds a journal by the database's name plus the suffix, so the same suffix behind
        // the new name keeps the pair together. A journal that cannot be moved is deleted.
        if (QFileInfo::exists(journal) && !QFile::rename(journal, target + QLatin1String(suffix)))
            QFile::remove(journal);
    }
    Trace::warning(
        "ResultsStore::setAside # %s could not be used, moved to %s", qPrintable(m_path), qPrintable(target));
    m_setAsidePath = target;
    return true;
}

bool ResultsStore::prepareSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        Trace::error("ResultsStore::prepareSchema # %s: %s", qPrintable(m_path), qPrintable(query.lastError().text()));
        return false;
    }
    // A fresh SQLite file reports 0, which is below schemaVersion and so leads on to the creation
    // of the tables.
    const int version = query.value(0).toInt();
    if (version == schemaVersion)
        return true;
    if (version > schemaVersion) {
        Trace::error("ResultsStore::prepareSchema # %s has schema %d, newer than %d; left untouched",
            qPrintable(m_path), version, schemaVersion);
        return false;
    }
    // The tables and the version number are committed together, as user_version is stored in the
    // file and takes part in the transaction. After an interruption the version is still the old
    // one, and the next open runs these steps again.
    if (!db.transaction())
        return false;
    const bool made = exec(db,
                          QStringLiteral("CREATE TABLE IF NOT EXISTS results (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                         "exercise_id TEXT NOT NULL, title TEXT NOT NULL, instrument TEXT NOT NULL, "
                                         "date_utc TEXT NOT NULL, points INTEGER NOT NULL, maximum INTEGER NOT NULL, "
                                         "interrupted INTEGER NOT NULL)"))
        && exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS results_exercise ON results (exercise_id)"))
        && exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value REAL NOT NULL)"))
        && exec(db, QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion));
    if (!made) {
        db.rollback();
        return false;
    }
    return db.commit();
}

bool ResultsStore::addResult(const GameResult& result)
{
    if (!isOpen()) {
        Trace::error("ResultsStore::addResult # The store is not open");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        Trace::error("ResultsStore::addResult # %s", qPrintable(db.lastError().text()));
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO results (exercise_id, title, instrument, date_utc, points, maximum, "
                                 "interrupted) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // Values are bound by position, so these calls must keep the order of the column list above.
    query.addBindValue(QString::fromUtf8(result.exerciseId));
    query.addBindValue(result.title);
    query.addBindValue(result.instrument);
    // Stored as UTC text with milliseconds and a closing Z, from which results reads a UTC time
    // back.
    query.addBindValue(result.dateUtc.toUTC().toString(Qt::ISODateWithMs));
    query.addBindValue(result.points);
    query.addBindValue(result.maximum);
    query.addBindValue(result.interrupted ? 1 : 0);
    // The row counts only when both the insert and the commit went through; the rollback ends the
    // transaction so that the next call can begin its own.
    if (!query.exec() || !db.commit()) {
        Trace::error("ResultsStore::addResult # %s", qPrintable(query.lastError().text()));
        db.rollback();
        return false;
    }
    return true;
}

std::vector<GameResult> ResultsStore::results() const
{
    std::vector<GameResult> rows;
    if (!isOpen())
        return rows;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The id grows with each insert, so this is the order of recording, even if the clock was set
    // back between games.
    if (!query.exec(QStringLiteral("SELECT exercise_id, title, instrument, date_utc, points, maximum, interrupted "
                                   "FROM results ORDER BY id"))) {
        Trace::error("ResultsStore::results # %s", qPrintable(query.lastError().text()));
        return rows;
    }
    while (query.next()) {
        GameResult row;
        row.exerciseId = query.value(0).toString().toUtf8();
        row.title = query.value(1).toString();
        row.instrument = query.value(2).toString();
        row.dateUtc = QDateTime::fromString(query.value(3).toString(), Qt::ISODateWithMs);
        row.points = query.value(4).toInt();
        row.maximum = query.value(5).toInt();
        row.interrupted = query.value(6).toInt() != 0;
        rows.push_back(row);
    }
    return rows;
}

// The query does the grouping. If an exercise has the games 50 of 80, 70 of 90 interrupted and 60
// of 85, in that order, it gives best 60, maximum 85 from the newest row, and 2 games. With the
// interrupted game alone it gives 0, 90 and 0.
std::vector<BestResult> ResultsStore::bestResults() const
{
    std::vector<BestResult> best;
    if (!isOpen())
        return best;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // An interrupted game's points are no result, but its maximum still tells what the exercise gives.
    if (!query.exec(QStringLiteral("SELECT exercise_id, MAX(CASE WHEN interrupted = 0 THEN points ELSE 0 END), "
                                   "(SELECT r2.maximum FROM results r2 WHERE r2.exercise_id = r.exercise_id "
                                   "ORDER BY r2.id DESC LIMIT 1), SUM(CASE WHEN interrupted = 0 THEN 1 ELSE 0 END) "
                                   "FROM results r GROUP BY exercise_id ORDER BY exercise_id"))) {
        Trace::error("ResultsStore::bestResults # %s", qPrintable(query.lastError().text()));
        return best;
    }
    // The braces fill BestResult by position, so the selected columns must keep the order of its
    // fields.
    while (query.next())
        best.push_back({query.value(0).toString().toUtf8(), query.value(1).toInt(), query.value(2).toInt(),
            query.value(3).toInt()});
    return best;
}

bool ResultsStore::addToCounter(const QByteArray& name, double amount)
{
    if (!isOpen()) {
        Trace::error("ResultsStore::addToCounter # The store is not open");
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Adds in a single statement, which SQLite runs as a transaction of its own. The first call
    // inserts the row; later ones hit the primary key on name and add excluded.value, the amount
    // just offered: 2.5 and then 1.5 leave 4.0.
    query.prepare(QStringLiteral("INSERT INTO counters (name, value) VALUES (?, ?) "
                                 "ON CONFLICT(name) DO UPDATE SET value = value + excluded.value"));
    query.addBindValue(QString::fromUtf8(name));
    query.addBindValue(amount);
    if (!query.exec()) {
        Trace::error("ResultsStore::addToCounter # %s", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

double ResultsStore::counter(const QByteArray& name) const
{
    if (!isOpen())
        return 0.0;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT value FROM counters WHERE name = ?"));
    query.addBindValue(QString::fromUtf8(name));
    // A counter without a row and a query that fails both read as 0.
    if (!query.exec() || !query.next())
        return 0.0;
    return query.value(0).toDouble();
}

} // namespace Userwell

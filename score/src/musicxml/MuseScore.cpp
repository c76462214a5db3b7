/*
 * Converts a score by running an external MuseScore program, and replaces the output only after
 * that program has succeeded and written something. convertIfMissing locks the output path and
 * returns early when the output is newer than the input; otherwise it calls convert, which runs
 * the program into a temporary file and renames that over the output. The program found in the
 * environment is looked up once and then shared by all threads.
 */
#include <Scorebase/MuseScore.h>

#include <Signalry/FileAccessLocker.h>

#include <Basalt/Guard.h>
#include <Basalt/Mutex.h>
#include <Basalt/Trace.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

namespace Scorebase {

using Basalt::Trace;

namespace {

// A killed program has ended by then; the wait only collects it.
constexpr int killedProgramWaitMilliseconds = 10000;

// Written once, under s_onceMutex and before s_programLocated turns true; after that it is read
// without a lock, so it must not change again.
QString s_locatedProgram;
std::atomic<bool> s_programLocated{false};

// Same directory, so that the rename stays within one file system, and the same ending, from which
// MuseScore picks the format: "out/song.pdf" gives "tmp-build-song.pdf" in "out".
QString temporaryPathFor(const QString& output)
{
    const QFileInfo info(output);
    return info.absoluteDir().filePath("tmp-build-" + info.fileName());
}

bool removeIfPresent(const QString& path)
{
    // exists() follows links and is false for a dangling one, hence the second test.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    if (QFile::remove(path))
        return true;
    Trace::error("MuseScore::convert # Cannot remove %s", qUtf8Printable(path));
    return false;
}

// Runs the program to its end or the time-out. Its output is discarded: nobody reads it, and an
// unread pipe would stall a talkative program.
bool runProgram(const QString& program, const QStringList& arguments, int timeoutMilliseconds)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // The time-out counts for the start and again for the run, so a call can last about twice as
    // long, plus the wait after a kill.
    if (!process.waitForStarted(timeoutMilliseconds)) {
        Trace::error(
            "MuseScore::convert # Cannot start %s: %s", qUtf8Printable(program), qUtf8Printable(process.errorString()));
        return false;
    }
    if (!process.waitForFinished(timeoutMilliseconds)) {
        Trace::error("MuseScore::convert # %s did not finish in %d ms, stopping it", qUtf8Printable(program),
            timeoutMilliseconds);
        process.kill();
        process.waitForFinished(killedProgramWaitMilliseconds);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        Trace::error("MuseScore::convert # %s failed (%s, exit code %d)", qUtf8Printable(program),
            process.exitStatus() == QProcess::NormalExit ? "ended" : "crashed", process.exitCode());
        return false;
    }
    return true;
}

// rename(2) replaces an existing output in one step, so there is no moment without one.
bool moveIntoPlace(const QString& temporary, const QString& output)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(output).constData()) == 0)
        return true;
    Trace::error("MuseScore::convert # Cannot rename %s to %s", qUtf8Printable(temporary), qUtf8Printable(output));
    return false;
}

// Gives the output's path up on every way out of convertIfMissing.
class OutputLock
{
public:
    explicit OutputLock(const QString& path)
        : m_path(path)
    {
        Signalry::FileAccessLocker::lockFile(m_path);
    }
    ~OutputLock() { Signalry::FileAccessLocker::unlockFile(m_path); }
    // A copy would unlock the path a second time.
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    QString m_path;
};

} // namespace

// Takes no lock: calls for the same output share one temporary file, so they must not overlap. On
// failure an existing output stays as it was.
bool MuseScore::convert(const QString& output, const QString& input, const QString& program, int timeoutMilliseconds)
{
    const QString executable = program.isEmpty() ? locateApplicationBinary() : program;
    if (executable.isEmpty()) {
        Trace::error("MuseScore::convert # No MuseScore program found (set MUSESCORE to its path)");
        return false;
    }
    const QString temporary = temporaryPathFor(output);
    // A temporary left by an earlier run that was cut short must not pass for this run's result.
    if (!removeIfPresent(temporary))
        return false;

    if (!runProgram(executable, {"-o", temporary, input}, timeoutMilliseconds)) {
        QFile::remove(temporary);
        return false;
    }
    const QFileInfo result(temporary);
    // Exit code 0 alone does not prove that a file was written.
    if (!result.exists() || result.size() == 0) {
        Trace::error("MuseScore::convert # %s wrote nothing for %s", qUtf8Printable(executable), qUtf8Printable(input));
        QFile::remove(temporary);
        return false;
    }
    if (!moveIntoPlace(temporary, output)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool MuseScore::convertIfMissing(
    const QString& output, const QString& input, const QString& program, int timeoutMilliseconds)
{
    // Locked before the check, so that another holder of the lock cannot replace the output
    // between check and conversion.
    const OutputLock lock(output);
    const QFileInfo outputInfo(output);
    // Equal times convert again; only a strictly newer output is kept.
    if (outputInfo.exists()
        && outputInfo.fileTime(QFileDevice::FileModificationTime)
            > QFileInfo(input).fileTime(QFileDevice::FileModificationTime))
        return true;
    return convert(output, input, program, timeoutMilliseconds);
}

QString MuseScore::locateApplicationBinary()
{
    // Pairs with the release store below, which makes the finished string visible here.
    if (s_programLocated.load(std::memory_order_acquire))
        return s_locatedProgram;
    Basalt::Guard guard(Basalt::s_onceMutex);
    if (!s_programLocated.load(std::memory_order_relaxed)) {
        s_locatedProgram = findApplicationBinary(QProcessEnvironment::systemEnvironment());
        if (s_locatedProgram.isEmpty())
            Trace::warning("MuseScore::locateApplicationBinary # No MuseScore program found");
        else
            Trace::info("MuseScore::locateApplicationBinary # %s", qUtf8Printable(s_locatedProgram));
        // Set for an empty result too, so a failed search is not repeated while the process runs.
        s_programLocated.store(true, std::memory_order_release);
    }
    return s_locatedProgram;
}

// MUSESCORE wins and is returned unchecked. Otherwise each name is tried over the whole path, so
// mscore3 in the last directory beats mscore in the first.
QString MuseScore::findApplicationBinary(const QProcessEnvironment& environment)
{
    const QString configured = environment.value("MUSESCORE");
    if (!configured.isEmpty())
        return configured;
    const QStringList path = environment.value("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // Given an empty list, findExecutable would search the process's own PATH instead of this
    // environment's.
    if (path.isEmpty())
        return {};
    for (const char* name : {"mscore3", "musescore3", "mscore", "musescore"}) {
        const QString found = QStandardPaths::findExecutable(name, path);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace Scorebase

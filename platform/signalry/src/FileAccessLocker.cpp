/*
 * Lets threads of this process take turns with files by keeping a shared set of the paths in use;
 * nothing is locked in the file system. lockFile() waits until the path leaves the set,
 * tryLockFile() gives up at once, and unlockFile() removes it and wakes the waiters. No owner is
 * recorded, so a thread that locks the same path twice waits until another one unlocks it.
 */
#include <Signalry/FileAccessLocker.h>

#include <Basalt/Trace.h>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

namespace Signalry {

namespace {

struct HeldPaths
{
    QMutex mutex;
    QWaitCondition released;
    QSet<QString> paths;
};

HeldPaths& heldPaths()
{
    static HeldPaths held;
    return held;
}

QString normalized(const QString& path)
{
    // Different spellings must give one key: "a/../b.wav" and "b.wav" both become the absolute
    // path of b.wav.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void FileAccessLocker::lockFile(const QString& path)
{
    const QString key = normalized(path);
    HeldPaths& held = heldPaths();
    QMutexLocker lock(&held.mutex);
    // wait() gives up the mutex while it sleeps, otherwise unlockFile() could never remove the
    // path.
    while (held.paths.contains(key))
        held.released.wait(&held.mutex);
    held.paths.insert(key);
}

bool FileAccessLocker::tryLockFile(const QString& path)
{
    const QString key = normalized(path);
    HeldPaths& held = heldPaths();
    QMutexLocker lock(&held.mutex);
    if (held.paths.contains(key))
        return false;
    held.paths.insert(key);
    return true;
}

void FileAccessLocker::unlockFile(const QString& path)
{
    const QString key = normalized(path);
    HeldPaths& held = heldPaths();
    QMutexLocker lock(&held.mutex);
    if (!held.paths.remove(key)) {
        Basalt::Trace::error("FileAccessLocker::unlockFile # %s is not locked", qUtf8Printable(key));
        return;
    }
    // Waiters of other paths may wake too; each checks its own path again.
    held.released.wakeAll();
}

} // namespace Signalry

#pragma once

#include <Signalry/signalry_export.h>

#include <QString>

namespace Signalry {

// Gives one holder at a time access to a path, across all threads of the process: work that reads
// and writes one file (a conversion into an output file, say) locks its path first. Paths are
// compared in absolute, cleaned form, so "dir/a.xml" and "dir/./a.xml" are one path. The lock is
// not recursive: a thread that locks a path it already holds waits for good.
class SIGNALRY_EXPORT FileAccessLocker
{
public:
    // Waits until no other holder has the path, then holds it.
    static void lockFile(const QString& path);
    // Holds the path when nobody does, without waiting; false otherwise.
    static bool tryLockFile(const QString& path);
    // Gives the path up; one of those waiting for it gets it next. A path that is not held is traced.
    static void unlockFile(const QString& path);
};

} // namespace Signalry

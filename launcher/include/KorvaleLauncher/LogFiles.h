#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <QString>

namespace KorvaleLauncher {

// Each run writes one of five logs in the user-data folder, "app-log-1.txt" to "app-log-5.txt".
class KORVALELAUNCHER_EXPORT LogFiles
{
public:
    static constexpr int count = 5;

    static QString path(const QString& directory, int number);
    static bool isLogName(const QString& fileName);
    // The first number without a file; when all five exist, the least recently written one (the lowest
    // number among equal times).
    static QString choose(const QString& directory);
    // Starts this run's log: traces where it is, empties it and sends every later trace line into it.
    static void start(const QString& path);
};

} // namespace KorvaleLauncher

#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace KorvaleLauncher {

// Only one program runs per user. The first holds a lock file in the user's runtime folder for its
// whole life and listens on a local socket beside it that only the user may open; a later start finds
// the lock held, asks the first through the socket to bring its window to the front, and ends. A lock
// left by a crashed run is taken over; a lock that cannot be made at all lets the run go on unguarded.
class KORVALELAUNCHER_EXPORT SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* name = "StrimblyUniqueMutex765nbv";

    // An empty folder means the user's runtime folder.
    explicit SingleInstance(const QString& runtimeDirectory = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance holds the lock; it has then been asked to show its window.
    bool isAlreadyRunning();
    bool holdsLock() const;

    QString lockPath() const;
    QString socketPath() const;

    // The process-wide guard of the program, kept until the process ends.
    static SingleInstance& processGuard();

private:
    void listen();
    void raiseWindow();
    void askFirstToShow() const;

    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace KorvaleLauncher

/*
 * Keeps one launcher running per runtime folder and turns a second start into a request to show
 * the first. A lock file decides who is first, and only its holder listens on the local socket
 * beside it. A later start merely connects to that socket: the connection itself is the message,
 * and the first answers it by raising its window.
 */
#include <KorvaleLauncher/SingleInstance.h>

#include <Basalt/Trace.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

namespace KorvaleLauncher {

namespace {

constexpr int connectMilliseconds = 1000;

QString runtimeFolder()
{
    // Not every platform has a runtime location; the temporary folder then stands in for it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstance::SingleInstance(const QString& runtimeDirectory, QObject* parent)
    : QObject(parent)
    , m_directory(runtimeDirectory.isEmpty() ? runtimeFolder() : runtimeDirectory)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const
{
    return m_directory + QLatin1Char('/') + QLatin1String(name);
}

QString SingleInstance::socketPath() const
{
    return lockPath() + QStringLiteral(".socket");
}

bool SingleInstance::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

bool SingleInstance::isAlreadyRunning()
{
    // A repeated call by the holder must stop here: replacing m_lock below would destroy the old
    // QLockFile and with it release the lock.
    if (holdsLock())
        return false;
    QDir().mkpath(m_directory);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes the lock stale, never its age: a run may last for days.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return false;
    }
    // Any failure other than a lock held by someone else, such as a folder that cannot be written,
    // says nothing about another run. The start goes on, without lock or socket.
    if (m_lock->error() != QLockFile::LockFailedError) {
        Basalt::Trace::warning("SingleInstance::isAlreadyRunning # Cannot make the lock %s, running unguarded",
            lockPath().toUtf8().constData());
        return false;
    }
    askFirstToShow();
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, a socket left behind is a crashed run's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        Basalt::Trace::warning("SingleInstance::listen # %s", m_server->errorString().toUtf8().constData());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // Connected before the disconnect below, which may emit the signal at once; otherwise
            // the socket would stay until the server is destroyed.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            raiseWindow();
        }
    });
}

void SingleInstance::raiseWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The title is the only mark of the main window, so it must match the one the window sets.
        // Without a match nothing is raised.
        if (widget->windowTitle() != QLatin1String("Strimbly") || !widget->isWindow())
            continue;
        widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        widget->showNormal();
        widget->raise();
        widget->activateWindow();
        Basalt::Trace::info("SingleInstance::raiseWindow # Another start brought the window to the front");
        return;
    }
}

void SingleInstance::askFirstToShow() const
{
    // The first may not have a window yet, or not listen: the second ends all the same.
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // Waits at most one second, and does so without an event loop, so it works before the
    // application runs one.
    if (socket.waitForConnected(connectMilliseconds))
        socket.disconnectFromServer();
}

SingleInstance& SingleInstance::processGuard()
{
    // Never destroyed: the lock is held until the process ends.
    static auto* guard = new SingleInstance();
    return *guard;
}

} // namespace KorvaleLauncher

/*
 * Resolves the folders and files the game reads and writes. Roots with a setter keep an override
 * in one mutex-guarded object; while that override is empty, the getter works out a default on
 * each call. The defaults build on one another: notifications sit under user data and user data
 * under application data, so overriding application data moves both unless they have overrides of
 * their own. File paths are plain joins onto a root, with no check that the file exists.
 */
#include <Playfield/GameDataPaths.h>

#include <Userwell/Client.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace Playfield {

namespace {

// An empty string means no override, so passing an empty root to a setter brings the default back.
struct Roots
{
    std::mutex mutex;
    QString assets;
    QString applicationData;
    QString userData;
    QString notifications;
    QString userScores;
};

Roots& roots()
{
    // Built on first use, so a call made during another file's static initialisation still finds
    // it constructed.
    static Roots instance;
    return instance;
}

// Returns a copy and drops the lock before the caller works out a default. notificationsRoot()
// calls userDataRoot(), which reads again, and the mutex is not recursive.
QString read(QString Roots::*member)
{
    Roots& r = roots();
    std::lock_guard lock(r.mutex);
    return r.*member;
}

void write(QString Roots::*member, const QString& value)
{
    Roots& r = roots();
    std::lock_guard lock(r.mutex);
    r.*member = value;
}

bool isAssetRoot(const QString& path)
{
    return QFileInfo(path + QStringLiteral("/scores")).isDir();
}

QString programFolder()
{
    // applicationDirPath() needs an application object, so before one exists the current folder
    // stands in.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString sourceTree()
{
    return QStringLiteral(KORV_SOURCE_DIR);
}

QString writableRoot()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Without a home folder there is still somewhere to write.
    return root.isEmpty() ? QDir::tempPath() + QStringLiteral("/Strimbly") : root;
}

} // namespace

// The first candidate with a scores folder wins. For a program in /opt/x/bin these are
// /opt/x/assets, /opt/x/bin/assets and /opt/x/share/strimbly/assets. The source tree comes last,
// and the result is empty when nothing matches.
QString GameDataPaths::locateAssetRoot()
{
    const QString program = programFolder();
    for (const QString& candidate : {program + QStringLiteral("/../assets"), program + QStringLiteral("/assets"),
             program + QStringLiteral("/../share/strimbly/assets")}) {
        if (isAssetRoot(candidate))
            return QDir::cleanPath(candidate);
    }
    if (looksLikeDevelopmentEnvironment() && isAssetRoot(sourceTree() + QStringLiteral("/assets")))
        return sourceTree() + QStringLiteral("/assets");
    return {};
}

bool GameDataPaths::looksLikeDevelopmentEnvironment()
{
    const QString source = QFileInfo(sourceTree()).canonicalFilePath();
    const QString program = QFileInfo(programFolder()).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a machine without the source
    // tree gets false. The added slash keeps /src/app2 from passing as part of /src/app.
    return !source.isEmpty() && (program == source || program.startsWith(source + QLatin1Char('/')));
}

void GameDataPaths::setAssetRoot(const QString& root)
{
    write(&Roots::assets, root);
}

QString GameDataPaths::assetRoot()
{
    const QString root = read(&Roots::assets);
    return root.isEmpty() ? locateAssetRoot() : root;
}

void GameDataPaths::setApplicationDataRoot(const QString& root)
{
    write(&Roots::applicationData, root);
}

QString GameDataPaths::applicationDataRoot()
{
    const QString root = read(&Roots::applicationData);
    return root.isEmpty() ? writableRoot() : root;
}

void GameDataPaths::setUserDataRoot(const QString& root)
{
    write(&Roots::userData, root);
}

QString GameDataPaths::userDataRoot()
{
    const QString root = read(&Roots::userData);
    return root.isEmpty() ? applicationDataRoot() + QStringLiteral("/user-data") : root;
}

void GameDataPaths::setNotificationsRoot(const QString& root)
{
    write(&Roots::notifications, root);
}

QString GameDataPaths::notificationsRoot()
{
    const QString root = read(&Roots::notifications);
    return root.isEmpty() ? userDataRoot() + QStringLiteral("/notifications") : root;
}

QString GameDataPaths::updatePackagesRoot()
{
    // Has no override of its own and follows applicationDataRoot().
    return applicationDataRoot() + QStringLiteral("/updates");
}

QString GameDataPaths::resultsDatabasePath()
{
    return applicationDataRoot() + QStringLiteral("/results.sqlite");
}

QString GameDataPaths::scoresRoot()
{
    return assetRoot() + QStringLiteral("/scores");
}

void GameDataPaths::setUserScoresRoot(const QString& root)
{
    write(&Roots::userScores, root);
}

QString GameDataPaths::userScoresRoot()
{
    const QString root = read(&Roots::userScores);
    // Unlike the other writable roots, this default is asked of Userwell::Client.
    return root.isEmpty() ? Userwell::Client::defaultUserScoresRoot() : root;
}

QString GameDataPaths::buttonPath(const QString& name)
{
    return assetRoot() + QStringLiteral("/buttons/") + name;
}

QString GameDataPaths::buttonPath(ButtonRole role)
{
    switch (role) {
    case ButtonRoleBackToList:
        return buttonPath(QStringLiteral("exercise-list.svg"));
    case ButtonRoleCheckMark:
        return buttonPath(QStringLiteral("check-mark.svg"));
    case ButtonRoleNext:
        return buttonPath(QStringLiteral("next.svg"));
    }
    // A role without a case above is named by its number, so value 12 would give button-12.svg.
    return buttonPath(QStringLiteral("button-%1.svg").arg(int(role)));
}

QString GameDataPaths::imagePath(const QString& name)
{
    return assetRoot() + QStringLiteral("/images/") + name;
}

QString GameDataPaths::backgroundPath(const QString& name)
{
    return assetRoot() + QStringLiteral("/backgrounds/") + name;
}

QString GameDataPaths::fontPath(const QString& name)
{
    return assetRoot() + QStringLiteral("/fonts/") + name;
}

QString GameDataPaths::soundPath(const QString& name)
{
    return assetRoot() + QStringLiteral("/sounds/") + name;
}

QString GameDataPaths::audioClickPath()
{
    return soundPath(QStringLiteral("click.wav"));
}

QString GameDataPaths::audioApplausePath()
{
    return soundPath(QStringLiteral("applause.wav"));
}

} // namespace Playfield

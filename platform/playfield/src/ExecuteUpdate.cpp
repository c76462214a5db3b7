#include <Playfield/ExecuteUpdate.h>

#include <Playfield/GameDataPaths.h>

#include <Basalt/Trace.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <vector>

using Basalt::Trace;

namespace Playfield {

namespace {

constexpr const char* newSuffix = ".update-new";
// A manifest is a list of names and numbers; anything larger is not one.
constexpr qint64 maxManifestBytes = 4 * 1024 * 1024;

struct Entry
{
    QString path;
    qint64 size = -1;
    QByteArray sha256;
};

// A relative path of plain names: no absolute start, drive, backslash, empty, "." or ".." segment.
bool isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QLatin1Char(':')) || path.contains(QChar(0)))
        return false;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isInside(const QString& canonicalRoot, const QString& canonicalPath)
{
    return !canonicalRoot.isEmpty() && canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
}

} // namespace

ExecuteUpdate::ExecuteUpdate(const QString& packagesRoot, const QString& targetRoot)
    : m_packagesRoot(packagesRoot)
    , m_targetRoot(targetRoot.isEmpty() ? GameDataPaths::assetRoot() : targetRoot)
{ }

QString ExecuteUpdate::pendingPath() const
{
    return m_packagesRoot + QStringLiteral("/pending");
}

bool ExecuteUpdate::hasUpdateFileWaiting() const
{
    return QFileInfo(pendingPath() + QStringLiteral("/manifest.json")).isFile();
}

ExecuteUpdate::UpdateResult ExecuteUpdate::startUpdate(int mode, bool interactive)
{
    m_errorText.clear();
    Trace::info(
        "ExecuteUpdate::startUpdate # Mode %d, interactive %d: applying the package as data", mode, int(interactive));
    if (!hasUpdateFileWaiting()) {
        fail(QStringLiteral("No update package is waiting"));
        return UpdateFailed;
    }
    const QString package = pendingPath();
    if (!apply(package)) {
        moveAside(package, QStringLiteral("failed-"));
        return UpdateFailed;
    }
    moveAside(package, QStringLiteral("applied-"));
    return UpdateCancelled;
}

bool ExecuteUpdate::fail(const QString& reason)
{
    m_errorText = reason;
    Trace::error("ExecuteUpdate::fail # %s", qPrintable(reason));
    return false;
}

bool ExecuteUpdate::apply(const QString& package)
{
    QFile manifestFile(package + QStringLiteral("/manifest.json"));
    if (!manifestFile.open(QIODevice::ReadOnly) || manifestFile.size() > maxManifestBytes)
        return fail(QStringLiteral("The update package has no readable manifest"));
    QJsonParseError parseError;
    const QJsonDocument manifest = QJsonDocument::fromJson(manifestFile.readAll(), &parseError);
    if (!manifest.isObject() || !manifest.object().value(QStringLiteral("files")).isArray())
        return fail(
            QStringLiteral("The manifest of the update package cannot be read: %1").arg(parseError.errorString()));

    const QString canonicalPackage = QFileInfo(package).canonicalFilePath();
    if (!QDir().mkpath(m_targetRoot))
        return fail(QStringLiteral("Cannot make the folder %1").arg(m_targetRoot));
    const QString canonicalTarget = QFileInfo(m_targetRoot).canonicalFilePath();

    // Check everything before anything is written.
    std::vector<Entry> entries;
    for (const QJsonValue& value : manifest.object().value(QStringLiteral("files")).toArray()) {
        const QJsonObject object = value.toObject();
        Entry entry{object.value(QStringLiteral("path")).toString(),
            qint64(object.value(QStringLiteral("size")).toDouble(-1.0)),
            object.value(QStringLiteral("sha256")).toString().toLower().toLatin1()};
        if (!isPlainRelativePath(entry.path) || entry.path == QLatin1String("manifest.json")
            || entry.path.endsWith(QLatin1String(newSuffix)))
            return fail(QStringLiteral("Unsafe path in the update package: %1").arg(entry.path));
        const QFileInfo source(package + QLatin1Char('/') + entry.path);
        if (!source.exists())
            return fail(QStringLiteral("Missing file in the update package: %1").arg(entry.path));
        if (source.isSymLink() || !source.isFile() || !isInside(canonicalPackage, source.canonicalFilePath()))
            return fail(QStringLiteral("Unsafe path in the update package: %1").arg(entry.path));
        if (source.size() != entry.size)
            return fail(QStringLiteral("The size of %1 does not match the manifest").arg(entry.path));
        if (entry.sha256.size() != 64 || sha256Of(source.filePath()) != entry.sha256)
            return fail(QStringLiteral("The checksum of %1 does not match the manifest").arg(entry.path));
        for (const Entry& earlier : entries) {
            if (earlier.path == entry.path)
                return fail(QStringLiteral("The update package lists %1 twice").arg(entry.path));
        }
        entries.push_back(entry);
    }
    if (entries.empty())
        return fail(QStringLiteral("The update package lists no files"));

    // Copy each file beside its place, then rename them all into place.
    std::vector<QString> copied;
    auto removeCopies = [&copied] {
        for (const QString& path : copied)
            QFile::remove(path);
    };
    for (const Entry& entry : entries) {
        const QString destination = canonicalTarget + QLatin1Char('/') + entry.path;
        const QString folder = QFileInfo(destination).absolutePath();
        if (!QDir().mkpath(folder)
            || !isInside(canonicalTarget, QFileInfo(folder).canonicalFilePath() + QLatin1Char('/'))) {
            removeCopies();
            return fail(QStringLiteral("Unsafe path in the update package: %1").arg(entry.path));
        }
        const QString temporary = destination + QLatin1String(newSuffix);
        QFile::remove(temporary);
        if (!QFile::copy(package + QLatin1Char('/') + entry.path, temporary)
            || !QFile::setPermissions(
                temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
            removeCopies();
            return fail(QStringLiteral("Could not copy %1").arg(entry.path));
        }
        copied.push_back(temporary);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString destination = canonicalTarget + QLatin1Char('/') + entries[i].path;
        // rename() replaces the old file in one step; a link in its place is replaced, not followed.
        if (std::rename(QFile::encodeName(copied[i]).constData(), QFile::encodeName(destination).constData()) != 0) {
            copied.erase(copied.begin(), copied.begin() + std::ptrdiff_t(i));
            removeCopies();
            return fail(QStringLiteral("Could not install %1").arg(entries[i].path));
        }
    }
    UpdateIntent intent;
    intent.version = manifest.object().value(QStringLiteral("version")).toString();
    saveIntent(intent);
    Trace::info("ExecuteUpdate::apply # Installed %d files of version %s into %s", int(entries.size()),
        qPrintable(intent.version), qPrintable(canonicalTarget));
    return true;
}

void ExecuteUpdate::moveAside(const QString& package, const QString& prefix)
{
    const QString target = m_packagesRoot + QLatin1Char('/') + prefix + stamp();
    if (!QDir().rename(package, target))
        Trace::error("ExecuteUpdate::moveAside # Could not move %s to %s", qPrintable(package), qPrintable(target));
}

void ExecuteUpdate::saveIntent(const UpdateIntent& intent) const
{
    QFile file(m_packagesRoot + QStringLiteral("/intent.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Trace::warning("ExecuteUpdate::saveIntent # Cannot write %s", qPrintable(file.fileName()));
        return;
    }
    QJsonObject object;
    object.insert(QStringLiteral("mandatory"), intent.mandatory);
    object.insert(QStringLiteral("version"), intent.version);
    file.write(QJsonDocument(object).toJson());
}

ExecuteUpdate::UpdateIntent ExecuteUpdate::loadOldUpdateIntentFromDisk() const
{
    UpdateIntent intent;
    QFile file(m_packagesRoot + QStringLiteral("/intent.json"));
    if (!file.open(QIODevice::ReadOnly))
        return intent;
    const QJsonObject object = QJsonDocument::fromJson(file.read(maxManifestBytes)).object();
    intent.mandatory = object.value(QStringLiteral("mandatory")).toBool(false);
    intent.version = object.value(QStringLiteral("version")).toString();
    return intent;
}

} // namespace Playfield

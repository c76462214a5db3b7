/*
 * Translates between file ids and absolute paths for the two score folders. Both directions
 * compare canonical paths, with links and ".." resolved, so a file belongs to a folder by where it
 * really lies. A refusal is an empty result.
 */
#include <KorvFileSync/FileStorage.h>

#include <QDir>
#include <QFileInfo>

namespace KorvFileSync {

namespace {

// The canonical form of a path that exists and lies inside the canonical root; empty otherwise.
QString insideRoot(const QString& root, const QString& relative)
{
    if (root.isEmpty() || relative.isEmpty() || QDir::isAbsolutePath(relative))
        return {};
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return {};
    const QString canonical = QFileInfo(canonicalRoot + QLatin1Char('/') + relative).canonicalFilePath();
    // The slash is part of the test: with the root /a/scores, the file /a/scores2/x.xml begins
    // with the same text but lies outside.
    if (canonical.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    if (!QFileInfo(canonical).isFile())
        return {};
    return canonical;
}

QString relativeInside(const QString& root, const QString& path)
{
    if (root.isEmpty())
        return {};
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    // Drops the root and its slash: for /a/scores, 9 characters long, /a/scores/b/c.xml is cut at
    // 10 and leaves b/c.xml.
    return canonical.mid(canonicalRoot.size() + 1);
}

} // namespace

FileStorage::FileStorage(QString bundledRoot, QString userRoot)
    : m_bundledRoot(std::move(bundledRoot))
    , m_userRoot(std::move(userRoot))
{ }

QString FileStorage::filePath(const FileId& id) const
{
    const QByteArray& text = id.toByteArray();
    if (text.startsWith(bundledPrefix))
        return insideRoot(m_bundledRoot, QString::fromUtf8(text.mid(qstrlen(bundledPrefix))));
    if (text.startsWith(userPrefix))
        return insideRoot(m_userRoot, QString::fromUtf8(text.mid(qstrlen(userPrefix))));
    return {};
}

FileId FileStorage::idForPath(const QString& path) const
{
    // If one folder lies inside the other, a file in both gets the bundled id.
    QString relative = relativeInside(m_bundledRoot, path);
    if (!relative.isEmpty())
        return FileId(bundledPrefix + relative.toUtf8());
    relative = relativeInside(m_userRoot, path);
    if (!relative.isEmpty())
        return FileId(userPrefix + relative.toUtf8());
    return {};
}

} // namespace KorvFileSync

#pragma once

#include <Cloudlink/cloudlink_export.h>
#include <KorvFileSync/FileId.h>

#include <QString>

namespace KorvFileSync {

// The local files the exercises play: the scores shipped with the program and the player's own folder.
// Ids are "bundled:<relative path>" and "user:<relative path>". Only paths that stay inside one of the
// two folders are ever answered, so a crafted id ("user:../../etc/passwd", an absolute part, a symbolic
// link that leads out) names nothing. Plain value; any thread.
class CLOUDLINK_EXPORT FileStorage
{
public:
    static constexpr const char* bundledPrefix = "bundled:";
    static constexpr const char* userPrefix = "user:";

    FileStorage() = default;
    FileStorage(QString bundledRoot, QString userRoot);

    const QString& bundledRoot() const { return m_bundledRoot; }
    const QString& userRoot() const { return m_userRoot; }

    // The absolute path of an existing file inside the id's folder; empty for an empty or unknown id,
    // a path that leaves the folder, or a file that does not exist.
    QString filePath(const FileId& id) const;

    // The id of a file inside one of the folders; empty for a file outside both.
    FileId idForPath(const QString& path) const;

private:
    QString m_bundledRoot;
    QString m_userRoot;
};

} // namespace KorvFileSync

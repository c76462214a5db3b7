/*
 * Builds the list of exercises from the score files of two folders and answers lookups by id. A
 * refresh drops the old list, makes the player's folder if needed, then scans the bundled folder
 * and after it the player's. The file storage turns each score's path into the id its document
 * carries. The constructor scans nothing, so the list is empty until the first refresh;
 * documentsChanged follows once the new list is complete.
 */
#include <Userwell/Client.h>

#include <Userwell/Document.h>
#include <Userwell/UserDBHandler.h>

#include "ScoreTitle.h"

#include <Basalt/Trace.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using Basalt::Trace;

namespace Userwell {

namespace {

// Case does not matter: Song.XML counts, song.mxl does not.
bool isScoreFile(const QFileInfo& info)
{
    const QString suffix = info.suffix().toLower();
    return info.isFile() && (suffix == QLatin1String("musicxml") || suffix == QLatin1String("xml"));
}

} // namespace

QString Client::defaultUserScoresRoot()
{
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QDir::homePath() + QStringLiteral("/Music");
    return music + QStringLiteral("/Strimbly");
}

Client::Client(const QString& bundledRoot, const QString& userRoot, QObject* parent)
    : QObject(parent)
    , m_fileStorage(bundledRoot, userRoot)
    , m_userDBHandler(new UserDBHandler(this))
{ }

Client::~Client()
{
    // Lists and contexts may hold documents longer than the client; they must not reach it.
    for (const auto& document : m_documents)
        document->detachFromClient();
}

void Client::refresh()
{
    m_documents.clear();
    // A failure is only traced: the bundled scores can still be listed, and scanFolder skips a
    // folder that is not there.
    if (!m_fileStorage.userRoot().isEmpty() && !QDir().mkpath(m_fileStorage.userRoot()))
        Trace::warning("Client::refresh # Cannot make the scores folder %s", qPrintable(m_fileStorage.userRoot()));
    scanFolder(m_fileStorage.bundledRoot(), KorvFileSync::FileStorage::bundledPrefix);
    scanFolder(m_fileStorage.userRoot(), KorvFileSync::FileStorage::userPrefix);
    Trace::info("Client::refresh # %d exercises", int(m_documents.size()));
    emit documentsChanged();
}

void Client::scanFolder(const QString& root, const char* prefix)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    std::vector<std::shared_ptr<Document>> found;
    // Links are not followed into folders; a linked file is taken only when it resolves inside.
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!isScoreFile(info))
            continue;
        const KorvFileSync::FileId id = m_fileStorage.idForPath(info.filePath());
        // A link that resolves outside both folders has an empty id, and one into the other folder
        // carries that folder's prefix; neither is taken here.
        if (!id.toByteArray().startsWith(prefix))
            continue;
        found.push_back(std::make_shared<Document>(this, id.toByteArray(), scoreTitle(info.filePath())));
    }
    // Directory iteration promises no order. Sorting this folder's finds alone keeps the bundled
    // scores in front; the comparison is by bytes, so "B.xml" comes before "a.xml".
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->id() < b->id(); });
    m_documents.insert(m_documents.end(), found.begin(), found.end());
}

std::shared_ptr<Document> Client::document(const QByteArray& id) const
{
    for (const auto& document : m_documents) {
        if (document->id() == id)
            return document;
    }
    return nullptr;
}

} // namespace Userwell

#pragma once

#include <Cloudlink/cloudlink_export.h>
#include <KorvFileSync/FileStorage.h>

#include <QObject>

#include <memory>
#include <vector>

namespace Userwell {

class Document;
class UserDBHandler;

// The exercise library the framework holds. It is local: its documents are the MusicXML files of the
// bundled scores folder and of the player's own folder, one exercise each, and it opens no connection
// and needs no account. invalidToken is never emitted. GUI thread.
class CLOUDLINK_EXPORT Client : public QObject
{
    Q_OBJECT
public:
    // The player's own folder, created by refresh when missing: Strimbly in the user's Music folder.
    static QString defaultUserScoresRoot();

    Client(const QString& bundledRoot, const QString& userRoot, QObject* parent = nullptr);
    ~Client() override;

    const KorvFileSync::FileStorage& fileStorage() const { return m_fileStorage; }
    UserDBHandler* userDBHandler() const { return m_userDBHandler; }

    // Scans both folders again. The documents of the previous scan are released; nodes that contexts
    // still hold stay valid but lose their document.
    void refresh();
    // Bundled scores first, then the player's, each ordered by id.
    const std::vector<std::shared_ptr<Document>>& documents() const { return m_documents; }
    std::shared_ptr<Document> document(const QByteArray& id) const;

signals:
    void invalidToken();
    void documentsChanged();

private:
    void scanFolder(const QString& root, const char* prefix);

    KorvFileSync::FileStorage m_fileStorage;
    UserDBHandler* m_userDBHandler;
    std::vector<std::shared_ptr<Document>> m_documents;
};

} // namespace Userwell

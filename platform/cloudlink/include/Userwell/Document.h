#pragma once

#include <Cloudlink/cloudlink_export.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace Userwell {

class Client;
class DocumentNode;
class MelodyExerciseNode;

// One exercise of the library: a local MusicXML file with its one exercise node. The client makes the
// documents and owns them; the nodes are shared, so a context that still holds a node after a rescan
// keeps a node whose document() is null.
class CLOUDLINK_EXPORT Document
{
public:
    Document(Client* client, QByteArray id, QString title);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The client the document came from; null once that client is gone.
    Client* client() const { return m_client; }
    void detachFromClient() { m_client = nullptr; }
    // "bundled:<relative path>" or "user:<relative path>".
    const QByteArray& id() const { return m_id; }
    const QString& title() const { return m_title; }
    // True for a score of the player's own folder.
    bool isUserDocument() const;

    const std::vector<std::shared_ptr<DocumentNode>>& nodes() const { return m_nodes; }
    std::shared_ptr<MelodyExerciseNode> exerciseNode() const;

private:
    Client* m_client;
    QByteArray m_id;
    QString m_title;
    std::vector<std::shared_ptr<DocumentNode>> m_nodes;
};

} // namespace Userwell

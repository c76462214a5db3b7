/*
 * Ties a document to its exercise node and undoes the tie when the document goes. The node gets a
 * raw pointer to the document while others may share the node, so the document's destructor clears
 * that pointer. One string serves as the document's id, the exercise's id and the score's file id.
 */
#include <Userwell/Document.h>
#include <Userwell/DocumentNode.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Userwell/MelodyPracticeTaskNode.h>
#include <Userwell/UserDBHandler.h>

#include <KorvFileSync/FileStorage.h>

namespace Userwell {

DocumentNode::DocumentNode(Document* document)
    : m_document(document)
{ }

DocumentNode::~DocumentNode() = default;

MelodyExerciseNode::MelodyExerciseNode(Document* document, KorvFileSync::FileId scoreFileId, QString title)
    : DocumentNode(document)
    , m_scoreFileId(std::move(scoreFileId))
    , m_title(std::move(title))
{ }

GameTypeId MelodyExerciseNode::gameTypeId()
{
    return GameTypeId("melody-exercise");
}

MelodyPracticeTaskNode::MelodyPracticeTaskNode(Document* document, KorvFileSync::FileId scoreFileId)
    : DocumentNode(document)
    , m_scoreFileId(std::move(scoreFileId))
{ }

Document::Document(Client* client, QByteArray id, QString title)
    : m_client(client)
    , m_id(std::move(id))
    , m_title(std::move(title))
{
    // Uses the members, since the parameters id and title have been moved from by now.
    m_nodes.push_back(std::make_shared<MelodyExerciseNode>(this, KorvFileSync::FileId(m_id), m_title));
}

Document::~Document()
{
    // Contexts may still hold the nodes; they must not reach a document that is gone.
    for (const auto& node : m_nodes)
        node->detachFromDocument();
}

bool Document::isUserDocument() const
{
    return m_id.startsWith(KorvFileSync::FileStorage::userPrefix);
}

std::shared_ptr<MelodyExerciseNode> Document::exerciseNode() const
{
    // The constructor puts the exercise node first, so the front is the one to cast.
    return m_nodes.empty() ? nullptr : std::dynamic_pointer_cast<MelodyExerciseNode>(m_nodes.front());
}

UserDBHandler::UserDBHandler(QObject* parent)
    : QObject(parent)
{ }

} // namespace Userwell

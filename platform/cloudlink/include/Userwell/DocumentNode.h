#pragma once

#include <Cloudlink/cloudlink_export.h>
#include <KorvFileSync/FileId.h>

#include <QString>

namespace Userwell {

class Document;

// One item of a document that a game can play. Nodes belong to their document and are shared with
// the gameplay contexts made from it; the kinds are told apart with a dynamic cast.
class CLOUDLINK_EXPORT DocumentNode
{
public:
    explicit DocumentNode(Document* document);
    virtual ~DocumentNode();
    DocumentNode(const DocumentNode&) = delete;
    DocumentNode& operator=(const DocumentNode&) = delete;

    // The document the node belongs to; null once the document is gone.
    Document* document() const { return m_document; }
    void detachFromDocument() { m_document = nullptr; }

    // The score the node plays; empty when it has none of its own.
    virtual KorvFileSync::FileId scoreFileId() const = 0;

private:
    Document* m_document;
};

} // namespace Userwell

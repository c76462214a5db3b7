#pragma once

#include <Scorebase/scorebase_export.h>

#include <QDomElement>
#include <QDomNode>

namespace Scorebase {

// The part-list entry (score-part element) of a kept MusicXML document that a track was read from, so
// that switching the part's support lines changes the document. Holds a handle only: a copy refers to
// the same element. Null for a track that was not read from a document.
class SCOREBASE_EXPORT TrackMetaDOMNodes
{
public:
    TrackMetaDOMNodes() = default;
    explicit TrackMetaDOMNodes(QDomNode root);

    QDomNode root() const { return m_root; }
    void setRoot(QDomNode root);

    // A support-lines child with enabled="no"; there is only ever one.
    void hideSupportLines();
    // Support lines are on when the element is absent.
    void unhideSupportLines();

private:
    QDomElement ensureElement(const char* tagName);

    QDomNode m_root;
};

} // namespace Scorebase

#pragma once

#include <Scorebase/NoteVisual.h>
#include <Scorebase/scorebase_export.h>
#include <Toneforge/Expression.h>

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QList>
#include <QMap>

#include <cstdint>

namespace Scorebase {

// The nodes of a kept MusicXML document that one score event was read from, so that an edit of the
// event changes the document in the same call and a saved file carries the edit.
//
// Only handles are held: a copy refers to the same document nodes. For an event that was not read from
// a document the root is null, and every operation then acts on null nodes and changes nothing.
// GUI thread only, like the document.
class SCOREBASE_EXPORT EventDOMNodes
{
public:
    // What a recorded node is to the event. "Set" purposes keep one node, the others a list.
    enum NodePurpose : int32_t {
        TechnicalFingering = 0, // a fingering inside the note's technical element
        DirectionFingering = 1, // a fingering given as direction words and attached to the note
        Notations = 2,
        SlurStart = 3,
        SlurStop = 4,
        TechnicalString = 5, // a string inside the note's technical element
        Technical = 6,
        TieStart = 7,
        TieStop = 8,
        TrillMark = 9,
        WavyLine = 10,
    };

    EventDOMNodes() = default;
    // The element the event came from: the note element of a note, the words element of a text.
    explicit EventDOMNodes(QDomNode root);

    QDomNode root() const { return m_root; }
    // Null for a null root.
    QDomDocument document() const;

    // The first node recorded for the purpose; a null node when there is none.
    QDomNode node(NodePurpose purpose) const;
    void addNode(NodePurpose purpose, QDomNode node);
    // The node becomes the purpose's only one; the nodes recorded before it leave the document.
    void setNode(NodePurpose purpose, QDomNode node);
    // Every recorded node of the purpose leaves the document, and the purpose is forgotten.
    void removeNodes(NodePurpose purpose);
    void removeFromDocument();

    // The purpose's element; when it has none, a new tagName element appended as the last child of
    // parent and recorded as the purpose's only node.
    QDomElement ensureElement(QDomNode parent, NodePurpose purpose, const char* tagName);
    // The purpose's first element named tagName; when it has none, a new element that is recorded but
    // not placed in the document (the caller places it).
    QDomElement ensureElement(NodePurpose purpose, const QString& tagName);

    // A fingering element in the note's technical element, which is made (inside its notations
    // element, made as well when needed) when the note has none.
    void addFingeringToTechnicals(int finger, NoteVisual::InfoPlacement placement);
    void setPrintObject(bool print);
    // A slur that begins at the note (above or below), or none; a continuing slur changes nothing.
    // A number of 0 or less keeps a number the element has.
    void setSlurBegin(Toneforge::Expression::SlurBegin side, int number);
    void setSlurEnd(Toneforge::Expression::SlurEnd end, int number);
    // The text of a words element.
    void setWordsText(const QString& text);

private:
    QDomNode m_root;
    QMap<NodePurpose, QList<QDomNode>> m_nodes;
};

} // namespace Scorebase

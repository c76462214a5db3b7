#pragma once

#include <Scorebase/EventDOMNodes.h>

#include <QDomNode>
#include <QList>
#include <QMap>

namespace Scorebase {

// The document nodes of one note, gathered while the note is read. Recording never takes a node out
// of the document: where a purpose keeps one node, a later node replaces the earlier one in the
// record only, so that two slurs on one note stay two slurs in a saved file.
class MusicXMLNodeRecord
{
public:
    explicit MusicXMLNodeRecord(const QDomNode& root)
        : m_root(root)
    { }

    void add(EventDOMNodes::NodePurpose purpose, const QDomNode& node) { m_nodes[purpose].append(node); }
    void set(EventDOMNodes::NodePurpose purpose, const QDomNode& node) { m_nodes[purpose] = QList<QDomNode>{node}; }
    QDomNode take(EventDOMNodes::NodePurpose purpose)
    {
        const QList<QDomNode> nodes = m_nodes.take(purpose);
        return nodes.isEmpty() ? QDomNode() : nodes.last();
    }

    EventDOMNodes toEventDOMNodes() const
    {
        EventDOMNodes result(m_root);
        for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
            for (const QDomNode& node : it.value())
                result.addNode(it.key(), node);
        }
        return result;
    }

private:
    QDomNode m_root;
    QMap<EventDOMNodes::NodePurpose, QList<QDomNode>> m_nodes;
};

} // namespace Scorebase

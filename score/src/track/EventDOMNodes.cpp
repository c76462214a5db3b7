/*
 * Ties an event to the XML nodes it is written in: one root node, and lists of further nodes filed
 * by purpose. The setters for fingerings and slurs find or create their elements through
 * ensureElement and keep the lists in step with the document. QDomNode is a shared handle, so a
 * change made through a filed node shows in the document itself. Without a root no element is
 * created.
 */
#include <Scorebase/EventDOMNodes.h>

#include <QDomText>

namespace Scorebase {

namespace {

// Only nodes of a document are touched: Qt warns about every operation on a null node, and an event
// that was not read from a document has nothing but null nodes.
void removeFromParent(QDomNode node)
{
    if (node.isNull())
        return;
    QDomNode parent = node.parentNode();
    if (!parent.isNull())
        parent.removeChild(node);
}

// The slur number goes into the document only when the caller names one.
void setNumber(QDomElement& element, int number)
{
    // With 0 or less, a number attribute the element already has stays as it was.
    if (number > 0)
        element.setAttribute("number", number);
}

} // namespace

EventDOMNodes::EventDOMNodes(QDomNode root)
    : m_root(root)
{ }

QDomDocument EventDOMNodes::document() const
{
    return m_root.ownerDocument();
}

QDomNode EventDOMNodes::node(NodePurpose purpose) const
{
    const auto it = m_nodes.constFind(purpose);
    // A purpose can be filed with an empty list, because the tag-name form of ensureElement
    // creates the entry before it looks at the root; first() must not be called on that.
    if (it == m_nodes.constEnd() || it->isEmpty())
        return QDomNode();
    return it->first();
}

void EventDOMNodes::addNode(NodePurpose purpose, QDomNode node)
{
    m_nodes[purpose].append(node);
}

void EventDOMNodes::setNode(NodePurpose purpose, QDomNode node)
{
    QList<QDomNode>& nodes = m_nodes[purpose];
    for (const QDomNode& old : nodes) {
        // The node passed in may already be filed, as when setSlurBegin hands back the slur it has
        // just found; removing it here would take it out of the document.
        if (old != node)
            removeFromParent(old);
    }
    nodes = {node};
}

void EventDOMNodes::removeNodes(NodePurpose purpose)
{
    const auto it = m_nodes.find(purpose);
    if (it == m_nodes.end())
        return;
    for (const QDomNode& node : *it)
        removeFromParent(node);
    m_nodes.erase(it);
}

void EventDOMNodes::removeFromDocument()
{
    removeFromParent(m_root);
}

// The parent matters only for a new element: one already filed is returned where it stands. The
// result is null when nothing is filed and either the root or the parent is null.
QDomElement EventDOMNodes::ensureElement(QDomNode parent, NodePurpose purpose, const char* tagName)
{
    QDomElement element = node(purpose).toElement();
    if (!element.isNull() || m_root.isNull() || parent.isNull())
        return element;
    element = document().createElement(tagName);
    setNode(purpose, element);
    parent.appendChild(element);
    return element;
}

// Searches all nodes of the purpose by tag name, so one purpose can hold elements of different
// tags. A new element is filed but has no parent yet; it joins the tree only once the caller
// inserts it.
QDomElement EventDOMNodes::ensureElement(NodePurpose purpose, const QString& tagName)
{
    QList<QDomNode>& nodes = m_nodes[purpose];
    for (const QDomNode& node : nodes) {
        const QDomElement element = node.toElement();
        if (!element.isNull() && element.tagName() == tagName)
            return element;
    }
    if (m_root.isNull())
        return QDomElement();
    QDomElement element = document().createElement(tagName);
    nodes.append(element);
    return element;
}

void EventDOMNodes::addFingeringToTechnicals(int finger, NoteVisual::InfoPlacement placement)
{
    if (m_root.isNull())
        return;
    QDomElement notations = ensureElement(m_root, Notations, "notations");
    QDomElement technical = ensureElement(notations, Technical, "technical");
    QDomDocument doc = document();
    QDomElement fingering = doc.createElement("fingering");
    fingering.appendChild(doc.createTextNode(QString::number(finger)));
    if (placement != NoteVisual::PlacementNone)
        fingering.setAttribute("placement", placement == NoteVisual::PlacementAbove ? "above" : "below");
    // Each call appends one more fingering to the shared technical element, so a second finger
    // does not replace the first.
    technical.appendChild(fingering);
    addNode(TechnicalFingering, fingering);
}

void EventDOMNodes::setPrintObject(bool print)
{
    if (m_root.isNull())
        return;
    m_root.toElement().setAttribute("print-object", print ? "yes" : "no");
}

void EventDOMNodes::setSlurBegin(Toneforge::Expression::SlurBegin side, int number)
{
    using Toneforge::Expression;
    if (side == Expression::NoSlur) {
        if (!node(SlurStart).isNull())
            removeNodes(SlurStart);
        return;
    }
    if ((side != Expression::SlurAbove && side != Expression::SlurBelow) || m_root.isNull())
        return;
    QDomElement notations = ensureElement(m_root, Notations, "notations");
    QDomElement slur = ensureElement(notations, SlurStart, "slur");
    slur.setAttribute("type", "start");
    slur.setAttribute("orientation", side == Expression::SlurAbove ? "over" : "under");
    setNumber(slur, number);
    // ensureElement returns the first filed slur. Filing it again through setNode drops the others
    // from the list and the document, so a single start remains.
    setNode(SlurStart, slur);
}

void EventDOMNodes::setSlurEnd(Toneforge::Expression::SlurEnd end, int number)
{
    if (end == Toneforge::Expression::NoSlurEnd) {
        if (!node(SlurStop).isNull())
            removeNodes(SlurStop);
        return;
    }
    if (m_root.isNull())
        return;
    QDomElement notations = ensureElement(m_root, Notations, "notations");
    // Stops are filed apart from starts, so a note that ends one slur and begins another carries
    // two slur elements.
    QDomElement slur = ensureElement(notations, SlurStop, "slur");
    slur.setAttribute("type", "stop");
    setNumber(slur, number);
    setNode(SlurStop, slur);
}

// A words element read as <words/> has no text node yet; it gets one, so that the saved file carries
// the edit like any other.
void EventDOMNodes::setWordsText(const QString& text)
{
    for (QDomNode child = m_root.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // The first text child takes the whole new text; any later children are left alone.
        if (child.isText()) {
            child.setNodeValue(text);
            return;
        }
    }
    if (m_root.isElement() && !m_root.isNull())
        m_root.appendChild(document().createTextNode(text));
}

} // namespace Scorebase

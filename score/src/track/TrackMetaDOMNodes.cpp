/*
 * Switches the support lines of a track off and on again in its metadata DOM. Hiding is recorded
 * as a child element with enabled="no", and showing them again removes that element instead of
 * writing another value. QDomNode copies refer to the same node, so the changes reach the document
 * the root came from.
 */
#include <Scorebase/TrackMetaDOMNodes.h>

#include <Basalt/Trace.h>

#include <QDomDocument>

namespace Scorebase {

namespace {

constexpr const char* supportLinesTag = "support-lines";

} // namespace

TrackMetaDOMNodes::TrackMetaDOMNodes(QDomNode root)
    : m_root(root)
{ }

void TrackMetaDOMNodes::setRoot(QDomNode root)
{
    m_root = root;
}

// Without a root there is nothing to change; the warning tells why.
QDomElement TrackMetaDOMNodes::ensureElement(const char* tagName)
{
    if (m_root.isNull()) {
        Basalt::Trace::warning("TrackMetaDOMNodes::ensureElement # m_root is null");
        return QDomElement();
    }
    // An element already there is reused, so hiding twice does not add a second one.
    QDomElement element = m_root.firstChildElement(tagName);
    if (!element.isNull())
        return element;
    // A new element belongs to the document but has no place in the tree until it is appended.
    element = m_root.ownerDocument().createElement(tagName);
    m_root.appendChild(element);
    return element;
}

void TrackMetaDOMNodes::hideSupportLines()
{
    QDomElement element = ensureElement(supportLinesTag);
    if (!element.isNull())
        element.setAttribute("enabled", "no");
}

void TrackMetaDOMNodes::unhideSupportLines()
{
    // With no root there is nothing to remove, so this returns without the warning that
    // ensureElement() gives.
    if (m_root.isNull())
        return;
    QDomElement element = m_root.firstChildElement(supportLinesTag);
    if (!element.isNull())
        m_root.removeChild(element);
}

} // namespace Scorebase

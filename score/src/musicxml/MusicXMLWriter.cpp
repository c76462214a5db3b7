/*
 * Writes a QDomDocument out as UTF-8 text in two steps. First the source bytes are parsed a second
 * time to collect the declaration, the document type and the attribute order of each start tag
 * with several attributes. Then the tree is walked recursively, and each part of it is appended to
 * one byte buffer. The two steps meet at the line and column of a start tag: the first stores
 * attribute names under that position and the second looks them up by it. Where the source gives
 * nothing, the output falls back to a fixed form, with attributes sorted by name.
 */
#include "MusicXMLWriter.h"

#include <QDomNamedNodeMap>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace Scorebase {

namespace {

// What the source says that the document does not keep: the text of its declaration and document
// type, and the order of the attributes of its elements, found by where each element's start tag
// ends (the position the document keeps as the element's line and column).
struct SourceLayout
{
    // Empty when the source does not begin with an XML declaration; the writer then decides from
    // the document whether to write a default one.
    QByteArray declaration;
    QByteArray documentType;
    QHash<quint64, QStringList> attributeOrder;

    static quint64 key(qint64 line, qint64 column) { return (quint64(line) << 32) | quint64(uint32_t(column)); }

    // Malformed source ends the loop early, because the reader reports its end on an error. What
    // was recorded up to there stays in use, and elements after it get their attributes sorted by
    // name.
    explicit SourceLayout(const QByteArray& source)
    {
        if (source.isEmpty())
            return;
        readDeclaration(source);
        QXmlStreamReader reader(source);
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::DTD) {
                // Trimmed because the writer adds its own line break after it.
                documentType = reader.text().toString().trimmed().toUtf8();
            } else if (token == QXmlStreamReader::StartElement) {
                const QXmlStreamAttributes attributes = reader.attributes();
                // A single attribute has only one possible order, so nothing is stored for it.
                if (attributes.size() < 2)
                    continue;
                QStringList names;
                names.reserve(attributes.size());
                for (const QXmlStreamAttribute& attribute : attributes)
                    names.append(attribute.qualifiedName().toString());
                attributeOrder.insert(key(reader.lineNumber(), reader.columnNumber()), names);
            }
        }
    }

    void readDeclaration(const QByteArray& source)
    {
        // A UTF-8 byte order mark takes three bytes before the declaration. It is skipped here and
        // not copied, so the output starts directly with the markup.
        const qsizetype start = source.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (source.mid(start, 5) != "<?xml")
            return;
        const qsizetype end = source.indexOf("?>", start);
        if (end < 0)
            return;
        // The 2 takes in the closing marker: with start 3 and the marker found at 22, 21 bytes are
        // copied.
        declaration = source.mid(start, end + 2 - start);
        // The text is written as UTF-8, whatever the source was.
        const QByteArray lower = declaration.toLower();
        // A declaration that names no encoding is kept, since XML without one is read as UTF-8.
        if (lower.contains("encoding") && !lower.contains("utf-8"))
            declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    }
};

// Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
// above and cannot match the ASCII characters handled here.
void appendEscaped(QByteArray& out, const QString& text, bool attribute)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        // Escaped in text too, where a literal "]]>" is not allowed.
        case '>':
            out += "&gt;";
            break;
        // Only attribute values are delimited by double quotes, so in text the character can stand
        // as it is.
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        // An XML parser turns a literal tab or line break in an attribute value into a space; the
        // character reference survives being read back.
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        // A literal carriage return is read back as a line feed even in text, so it needs the
        // reference in both cases.
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

// Good for one document: write() appends to m_out without clearing it first. The private methods
// share that buffer, so the order of the calls is the order of the text.
class Writer
{
public:
    explicit Writer(const SourceLayout& layout)
        : m_layout(layout)
    { }

    QByteArray write(const QDomDocument& document)
    {
        // QDom keeps the declaration as a processing instruction among the children. It only
        // matters here when the source text gave none.
        bool declared = false;
        for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling())
            declared = declared || isDeclaration(node);
        if (!m_layout.declaration.isEmpty())
            m_out += m_layout.declaration + '\n';
        else if (declared)
            m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // The document keeps its type apart from its children.
        if (!document.doctype().isNull() && !document.doctype().name().isEmpty())
            writeDocumentType(document.doctype());
        for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
            // Both have been dealt with above and would otherwise appear twice.
            if (isDeclaration(node) || node.isDocumentType())
                continue;
            writeIndented(node, 0);
        }
        return m_out;
    }

private:
    // The text of the source wins over the fields of the node, which are used only when no such
    // text was recorded.
    void writeDocumentType(const QDomDocumentType& type)
    {
        if (!m_layout.documentType.isEmpty()) {
            m_out += m_layout.documentType + '\n';
            return;
        }
        m_out += "<!DOCTYPE " + type.name().toUtf8();
        // XML requires a system identifier after a public one, so both are written here even if
        // the second is empty.
        if (!type.publicId().isEmpty())
            m_out += " PUBLIC \"" + type.publicId().toUtf8() + "\" \"" + type.systemId().toUtf8() + '"';
        else if (!type.systemId().isEmpty())
            m_out += " SYSTEM \"" + type.systemId().toUtf8() + '"';
        if (!type.internalSubset().isEmpty())
            m_out += " [" + type.internalSubset().toUtf8() + ']';
        m_out += ">\n";
    }

    void indent(int depth) { m_out.append(qsizetype(depth), ' '); }

    // The attributes as the source wrote them, then any an edit added, by name.
    QStringList attributeNames(const QDomElement& element) const
    {
        const QDomNamedNodeMap attributes = element.attributes();
        QStringList present;
        present.reserve(attributes.count());
        for (int i = 0; i < attributes.count(); ++i)
            present.append(attributes.item(i).nodeName());
        if (present.size() < 2)
            return present;
        QStringList ordered;
        const auto recorded
            = m_layout.attributeOrder.constFind(SourceLayout::key(element.lineNumber(), element.columnNumber()));
        // An element with no known position, such as one created by an edit, has a negative line
        // and skips the lookup.
        if (element.lineNumber() >= 0 && recorded != m_layout.attributeOrder.constEnd()) {
            for (const QString& name : recorded.value()) {
                // Taking each name out of present drops attributes an edit removed and leaves
                // behind those it added. With "number, id" recorded and "id, color" present,
                // ordered becomes "id" and "color" remains for the sort below.
                if (present.removeOne(name))
                    ordered.append(name);
            }
        }
        std::sort(present.begin(), present.end());
        return ordered + present;
    }

    // Leaves the tag open, so that the caller can end it as an empty element or go on with
    // content.
    void writeStartTag(const QDomElement& element)
    {
        m_out += '<' + element.tagName().toUtf8();
        for (const QString& name : attributeNames(element)) {
            m_out += ' ' + name.toUtf8() + "=\"";
            appendEscaped(m_out, element.attribute(name), true);
            m_out += '"';
        }
    }

    static bool isDeclaration(const QDomNode& node)
    {
        return node.isProcessingInstruction() && node.nodeName() == QLatin1String("xml");
    }

    static bool isTextLike(const QDomNode& node)
    {
        return node.isText() || node.isCDATASection() || node.isEntityReference();
    }

    // Expects the output to be at the start of a line and leaves it at the start of the next,
    // which lets siblings follow each other without further care.
    void writeIndented(const QDomNode& node, int depth)
    {
        if (!node.isElement()) {
            indent(depth);
            writeInline(node);
            m_out += '\n';
            return;
        }
        const QDomElement element = node.toElement();
        indent(depth);
        writeStartTag(element);
        // Comments and child elements count as other content. They keep the element from being
        // written as empty but do not stop it from being broken into lines.
        bool anyText = false;
        bool anyOther = false;
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            (isTextLike(child) ? anyText : anyOther) = true;
        if (!anyText && !anyOther) {
            m_out += "/>\n";
            return;
        }
        m_out += '>';
        if (anyText) {
            // Text, alone or mixed with elements, is written as it is: new line breaks would
            // change it.
            for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
                writeInline(child);
        } else {
            m_out += '\n';
            for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
                writeIndented(child, depth + 1);
            indent(depth);
        }
        m_out += "</" + element.tagName().toUtf8() + ">\n";
    }

    // Adds no white space of its own and recurses into itself, so everything below an element that
    // holds text stays unbroken, however deep.
    void writeInline(const QDomNode& node)
    {
        switch (node.nodeType()) {
        case QDomNode::ElementNode: {
            const QDomElement element = node.toElement();
            writeStartTag(element);
            if (element.firstChild().isNull()) {
                m_out += "/>";
                return;
            }
            m_out += '>';
            for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
                writeInline(child);
            m_out += "</" + element.tagName().toUtf8() + '>';
            return;
        }
        case QDomNode::TextNode:
            appendEscaped(m_out, node.nodeValue(), false);
            return;
        case QDomNode::CDATASectionNode:
            // A CDATA section cannot contain its own end marker. The marker is split over two
            // sections, the first ending in "]]" and the second starting with ">", which read back
            // as the same characters.
            m_out += "<![CDATA[" + node.nodeValue().toUtf8().replace("]]>", "]]]]><![CDATA[>") + "]]>";
            return;
        case QDomNode::EntityReferenceNode:
            // Written by name, not replaced by the text it stands for.
            m_out += '&' + node.nodeName().toUtf8() + ';';
            return;
        case QDomNode::CommentNode:
            m_out += "<!--" + node.nodeValue().toUtf8() + "-->";
            return;
        case QDomNode::ProcessingInstructionNode:
            m_out += "<?" + node.nodeName().toUtf8() + ' ' + node.nodeValue().toUtf8() + "?>";
            return;
        default:
            return;
        }
    }

    // Held by reference, so the layout must outlive the writer.
    const SourceLayout& m_layout;
    QByteArray m_out;
};

} // namespace

QByteArray MusicXMLWriter::write(const QDomDocument& document, const QByteArray& source)
{
    // Declared before the writer that refers to it. An empty source gives an empty layout, and the
    // fallbacks then apply throughout.
    const SourceLayout layout(source);
    Writer writer(layout);
    return writer.write(document);
}

} // namespace Scorebase

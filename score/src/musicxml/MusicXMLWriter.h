#pragma once

#include <QByteArray>
#include <QDomDocument>

namespace Scorebase {

// Writes a kept document back as text: one element per line, indented by one space per level, an
// element that holds only text on one line, and the XML declaration, the document type and the
// attributes of every element that came from the source as the source wrote them. QDom's own writer
// puts attributes in the order of a hash that changes from run to run, so a file saved twice
// without an edit would differ; this writer gives the same bytes every time, and an edit changes
// the lines of what it edited only.
class MusicXMLWriter
{
public:
    // source: the bytes the document was read from; empty for a document of no source.
    static QByteArray write(const QDomDocument& document, const QByteArray& source);
};

} // namespace Scorebase

#pragma once

#include <KorvCore/korvcore_export.h>

#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace KorvCore {

// Helpers on Qt's DOM. Failures are traced and give an empty document or false.
class KORVCORE_EXPORT XmlUtils
{
public:
    struct Statictics
    {
        int words = 0;
        int paragraphs = 0;
    };

    XmlUtils& operator=(const XmlUtils& other);
    XmlUtils& operator=(XmlUtils&& other);

    // A document named documentName holding the file's content. A file that cannot be opened gives
    // an empty document; one that does not parse gives what the parser left. Both are traced.
    [[nodiscard]] static QDomDocument loadFile(const QString& path, const QString& documentName);

    // Whether the text is XML whose html root has a body child with any text in it.
    static bool hasHTMLBodyWithContent(const QString& text);

    // Words and paragraphs of the element's direct "p" children; words are separated by spaces only.
    static Statictics htmlInformation(QDomElement element);

private:
    XmlUtils();
};

} // namespace KorvCore

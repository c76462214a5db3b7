/*
 * Reads XML into Qt's DOM and answers questions about HTML held in it. The searches look at direct
 * children only, so an element nested one level deeper than expected is not found.
 */
#include <KorvCore/XmlUtils.h>

#include <Basalt/Trace.h>

#include <QFile>

namespace KorvCore {

XmlUtils::XmlUtils() = default;

// The class has no data members, so assignment has nothing to copy.
XmlUtils& XmlUtils::operator=(const XmlUtils&)
{
    return *this;
}

XmlUtils& XmlUtils::operator=(XmlUtils&&)
{
    return *this;
}

QDomDocument XmlUtils::loadFile(const QString& path, const QString& documentName)
{
    QDomDocument document(documentName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Basalt::Trace::error("XmlUtils::loadFile # Could not load %s", path.toUtf8().constData());
        return document;
    }
    QString errorMessage;
    if (!document.setContent(&file, &errorMessage))
        Basalt::Trace::error("XmlUtils::loadFile # Could not load content from %s", path.toUtf8().constData());
    return document;
}

bool XmlUtils::hasHTMLBodyWithContent(const QString& text)
{
    // Empty text is an ordinary "no" and returns before the parser could report it as an error.
    if (text.isEmpty())
        return false;
    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    if (!document.setContent(text, &errorMessage, &errorLine, &errorColumn)) {
        Basalt::Trace::error("XmlUtils::hasHTMLBodyWithContent # Could not parse HTML: %s (line %lld, column %lld)",
            errorMessage.toUtf8().constData(), static_cast<long long>(errorLine), static_cast<long long>(errorColumn));
        return false;
    }
    // Looking for a child of a null element gives another null element, so a missing html root
    // ends at the same check as a missing body.
    const QDomElement body
        = document.firstChildElement(QStringLiteral("html")).firstChildElement(QStringLiteral("body"));
    if (body.isNull())
        return false;
    return !body.text().isEmpty();
}

XmlUtils::Statictics XmlUtils::htmlInformation(QDomElement element)
{
    Statictics statistics;
    const QString paragraphTag = QStringLiteral("p");
    // Steps from one "p" sibling to the next, skipping other tags. A paragraph "one  two" followed
    // by an empty one gives 2 words and 2 paragraphs, since the empty parts between spaces are
    // dropped.
    for (QDomElement paragraph = element.firstChildElement(paragraphTag); !paragraph.isNull();
         paragraph = paragraph.nextSiblingElement(paragraphTag)) {
        statistics.words += static_cast<int>(paragraph.text().split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        ++statistics.paragraphs;
    }
    return statistics;
}

} // namespace KorvCore

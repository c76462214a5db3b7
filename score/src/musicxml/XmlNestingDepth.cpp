#include "XmlNestingDepth.h"

#include <cstring>

namespace Scorebase {

namespace {

// The position just after the end marker, or the end of the text.
qsizetype skipPast(const QByteArray& data, qsizetype from, const char* marker)
{
    const qsizetype found = data.indexOf(marker, from);
    return found < 0 ? data.size() : found + qsizetype(std::strlen(marker));
}

// The position just after the '>' that ends a tag or a declaration, passing over quoted values and
// the brackets of a document type's internal subset, which may hold further '<' and '>'; sets
// selfClosing when the markup ends with "/>".
qsizetype skipMarkup(const char* text, qsizetype size, qsizetype from, bool& selfClosing)
{
    int brackets = 0;
    char quote = 0;
    for (qsizetype i = from; i < size; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    selfClosing = false;
    return size;
}

bool startsAt(const char* text, qsizetype size, qsizetype at, const char* marker)
{
    const qsizetype length = qsizetype(std::strlen(marker));
    return size - at >= length && std::memcmp(text + at, marker, size_t(length)) == 0;
}

} // namespace

bool xmlNestingWithin(const QByteArray& data, int limit)
{
    const char* const text = data.constData();
    const qsizetype size = data.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < size) {
        const void* open = std::memchr(text + i, '<', size_t(size - i));
        if (!open)
            break;
        i = static_cast<const char*>(open) - text + 1;
        if (i >= size)
            break;
        if (startsAt(text, size, i, "!--")) {
            i = skipPast(data, i + 3, "-->");
        } else if (startsAt(text, size, i, "![CDATA[")) {
            i = skipPast(data, i + 8, "]]>");
        } else if (text[i] == '?') {
            i = skipPast(data, i + 1, "?>");
        } else {
            const bool declaration = text[i] == '!';
            const bool endTag = text[i] == '/';
            bool selfClosing = false;
            i = skipMarkup(text, size, i, selfClosing);
            if (endTag)
                --depth;
            else if (!declaration && !selfClosing && ++depth > limit)
                return false;
        }
    }
    return true;
}

} // namespace Scorebase

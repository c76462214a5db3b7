#pragma once

#include <QString>

namespace Wirepack {
class WriteStream;
}

namespace Scorebase {

// Writes the text as a stream string of at most maxBytes bytes of UTF-8, so that a reader with that
// limit takes it back. A longer text is cut at a character boundary, with a warning naming the
// context.
void writeBoundedString(Wirepack::WriteStream& stream, const QString& text, int maxBytes, const char* context);

} // namespace Scorebase

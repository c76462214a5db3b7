/*
 * Writes text to a byte stream as UTF-8, cut to a byte limit without splitting a character.
 */
#include "StreamText.h"

#include <Basalt/Trace.h>
#include <Wirepack/WriteStream.h>

#include <QByteArray>

namespace Scorebase {

namespace {

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

void writeBoundedString(Wirepack::WriteStream& stream, const QString& text, int maxBytes, const char* context)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > maxBytes) {
        qsizetype cut = maxBytes;
        // utf8[cut] is the first byte dropped. For "aé" (3 bytes) and maxBytes 2 it is the second
        // byte of é, so cut becomes 1.
        while (cut > 0 && isContinuationByte(utf8[cut]))
            --cut;
        Basalt::Trace::warning("%s # Text of %lld bytes cut to %lld to stay readable", context,
            static_cast<long long>(utf8.size()), static_cast<long long>(cut));
        utf8.truncate(cut);
    }
    stream.writeByteArray(utf8);
}

} // namespace Scorebase

/*
 * Cuts text to a byte limit before it goes into a stream, and traces a warning when something was
 * lost.
 */
#include "StreamText.h"

#include <Basalt/Trace.h>
#include <Wirepack/WriteStream.h>

#include <QByteArray>

namespace Scorebase {

void writeBoundedString(Wirepack::WriteStream& stream, const QString& text, int maxBytes, const char* context)
{
    const QByteArray bounded = Wirepack::WriteStream::boundedUtf8(text, maxBytes);
    // The full length is worked out only for comparison: 120 ASCII letters with a limit of 100
    // give a warning.
    const qsizetype size = text.toUtf8().size();
    if (bounded.size() < size) {
        Basalt::Trace::warning("%s # Text of %lld bytes cut to %lld to stay readable", context,
            static_cast<long long>(size), static_cast<long long>(bounded.size()));
    }
    stream.writeByteArray(bounded);
}

} // namespace Scorebase

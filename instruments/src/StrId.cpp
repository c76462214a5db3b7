#include <Voicebook/StrId.h>

#include <Basalt/Trace.h>

namespace Voicebook {

void StrId::copyData(const char* data, int n)
{
    clear();
    if (n < 0 || n > maxLength) {
        Basalt::Trace::error("StrId::copyData # %d bytes into an identifier with room for %d", n, maxLength);
        return;
    }
    // Stream bytes may hold a zero before the n-th byte; everything behind the first one stays zero,
    // or two identifiers that read alike would compare apart.
    if (n > 0)
        std::memcpy(m_chars, data, strnlen(data, size_t(n)));
}

} // namespace Voicebook

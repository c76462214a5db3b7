#include <Voicebook/StrId.h>

#include <Basalt/Trace.h>

namespace Voicebook {

void StrId::copyData(const char* data, int n)
{
    clear();
    if (n < 0 || n > MaxLength) {
        Basalt::Trace::error("StrId::copyData # %d bytes into an identifier with room for %d", n, MaxLength);
        return;
    }
    if (n > 0)
        std::memcpy(m_chars, data, size_t(n));
}

} // namespace Voicebook

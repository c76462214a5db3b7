#include <Wirepack/WriteStream.h>

#include <Basalt/Trace.h>

#include <algorithm>

using Basalt::Trace;

namespace Wirepack {

WriteStream::WriteStream(QByteArray& array)
    : m_array(&array)
{ }

WriteStream::WriteStream(QByteArray& array, int version)
    : m_applicationDataVersion(version)
    , m_array(&array)
{
    if (version <= 0)
        Trace::error("WriteStream::WriteStream # Version explicitly set to an invalid value: %d", version);
}

// The array grows by a quarter of its size plus 1 KiB beyond the end that is needed, so writing item by
// item costs amortised constant time; it never grows past what a stream may hold. The new bytes are
// left as they come, since every write covers what it reserves.
void WriteStream::growTo(qint64 end)
{
    const qint64 grown = m_array->size() / 4 + end + 1024;
    m_array->resize(std::max(end, std::min(grown, maxStreamBytes)));
}

char* WriteStream::reserveGrowing(qint64 n)
{
    const qint64 size = (n + 3) & ~qint64(3);
    const qint64 end = m_pos + size;
    if (end > maxStreamBytes) {
        Trace::fatal("WriteStream::reserveN # %llu bytes at %d is more than a stream can hold",
            static_cast<unsigned long long>(size), m_pos);
        return nullptr;
    }
    growTo(end);
    return reserveN(n);
}

void WriteStream::setPos(int pos)
{
    if (pos < 0) {
        Trace::error("WriteStream::setPos # %d is not a place in a buffer", pos);
        return;
    }
    if (pos > m_pos) {
        if (m_array->size() < pos)
            growTo(pos);
        std::memset(m_array->data() + m_pos, 0, size_t(pos - m_pos));
    }
    m_pos = pos;
}

QByteArray WriteStream::data() const
{
    return QByteArray(m_array->constData(), m_pos);
}

QByteArray WriteStream::tmpData() const
{
    return QByteArray::fromRawData(m_array->constData(), m_pos);
}

// A count or length without the bytes behind it would pass for a stream that ends early.
void WriteStream::writeCounted(const char* bytes, qint64 n, qint32 count)
{
    char* item = reserveN(4 + n);
    if (!item)
        return;
    std::memcpy(item, &count, 4);
    if (n > 0)
        std::memcpy(item + 4, bytes, size_t(n));
}

void WriteStream::writeByteArray(const QByteArray& array)
{
    writeCounted(array.constData(), array.size(), qint32(array.size()));
}

void WriteStream::writeString(const QString& str)
{
    writeByteArray(str.toUtf8());
}

QByteArray WriteStream::boundedUtf8(const QString& str, int maxBytes)
{
    QByteArray utf8 = str.toUtf8();
    if (utf8.size() <= maxBytes)
        return utf8;
    qsizetype cut = std::max(maxBytes, 0);
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) // inside a character
        --cut;
    utf8.truncate(cut);
    return utf8;
}

void WriteStream::writeStrId(const Voicebook::StrId& id)
{
    writeCounted(id.c_str(), id.length(), id.length());
}

void WriteStream::writeRawData(const void* src, unsigned int n)
{
    char* bytes = reserveN(n);
    if (bytes && n > 0)
        std::memcpy(bytes, src, n);
}

void WriteStream::writeRawData(const QByteArray& array)
{
    if (array.size() > maxStreamBytes) {
        reserveN(array.size());
        return;
    }
    writeRawData(array.constData(), unsigned(array.size()));
}

} // namespace Wirepack

/*
 * Decodes items from a byte array that is held by pointer, so the array has to outlive the stream.
 * One position, m_read, moves between 0 and m_totalBytes. The counted readers share a path: a
 * 32-bit count, a range check, then the bytes in place through reserveN. A refused read reports
 * false or null and leaves a trace line, but a count that was already read stays consumed.
 */
#include <Wirepack/ReadStream.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <limits>

using Basalt::Trace;

namespace Wirepack {

namespace {

// Positions are ints; an array beyond that is read as far as a position reaches.
int readableSize(const QByteArray& array)
{
    return int(std::min<qsizetype>(array.size(), std::numeric_limits<int>::max()));
}

} // namespace

ReadStream::ReadStream(const QByteArray& array)
    : m_totalBytes(readableSize(array))
    , m_array(&array)
{ }

ReadStream::ReadStream(const QByteArray& array, int size)
    : m_totalBytes(readableSize(array))
    , m_array(&array)
{
    if (size < 0 || size > array.size()) {
        Trace::error("ReadStream::ReadStream # Told to read %d bytes of an array of %lld", size,
            static_cast<long long>(array.size()));
        // The initialiser has already set the whole readable size, so a bad size falls back to
        // that.
        return;
    }
    m_totalBytes = size;
}

void ReadStream::setPos(int pos)
{
    m_read = validPos(pos);
}

void ReadStream::movePos(int delta)
{
    // Widened before the addition, since 4 + 2147483647 does not fit in an int.
    m_read = validPos(static_cast<long long>(m_read) + delta);
}

int ReadStream::validPos(long long pos) const
{
    if (pos >= 0 && pos <= m_totalBytes)
        return int(pos);
    Trace::error("ReadStream::setPos # %lld is not inside the %d bytes there are", pos, m_totalBytes);
    // A bad target ends up at the end, where no further bytes can be read, instead of somewhere in
    // the middle of an item.
    return m_totalBytes;
}

bool ReadStream::verifyRange(int n, int min, int max) const
{
    if (n >= min && n <= max)
        return true;
    Trace::debug("ReadStream::verifyRange # Out of range, n: %d min: %d max: %d m_read: %d", n, min, max, m_read);
    return false;
}

unsigned int ReadStream::maxItemsLeft(size_t itemSize) const
{
    if (m_read < 0 || m_read > m_totalBytes)
        return 0;
    const unsigned long long left = static_cast<unsigned long long>(m_totalBytes - m_read);
    // An item takes at least one 4-byte word, so smaller sizes, 0 included, are counted as 4 and
    // the division is never by zero.
    return static_cast<unsigned int>(left / std::max<unsigned long long>(itemSize, 4));
}

const char* ReadStream::refuseRead(int n, bool* ok)
{
    if (ok)
        *ok = false;
    // Such a count or position is not merely short data, so it is an error even when the caller
    // passed a flag.
    if (n < 0 || m_read < 0 || m_read > m_totalBytes) {
        Trace::error("ReadStream::reserveN # %d bytes at %d of %d makes no sense", n, m_read, m_totalBytes);
        return nullptr;
    }
    // A caller that asked for a flag handles the failure itself; one that did not gets a 0 it may
    // not notice, so the line is louder.
    Trace::write(ok ? Trace::Debug : Trace::Error,
        "ReadStream::reserveN # Reading past the end of the buffer, %d bytes at %d of %d", n, m_read, m_totalBytes);
    return nullptr;
}

// The bytes are handed out in place, so that a string is decoded straight from the stream.
bool ReadStream::readCounted(int max, const char*& bytes, int& n)
{
    bool ok = false;
    n = read<qint32>(&ok);
    if (!ok || !verifyRange(n, 0, max))
        return false;
    // bytes is left untouched here, so callers have to look at n before they use it.
    if (n == 0)
        return true;
    bytes = reserveN(n, &ok);
    return ok;
}

bool ReadStream::readByteArray(QByteArray& array, int max)
{
    const char* bytes = nullptr;
    int n = 0;
    if (!readCounted(max, bytes, n)) {
        array.clear();
        return false;
    }
    array = n > 0 ? QByteArray(bytes, n) : QByteArray();
    return true;
}

bool ReadStream::readString(QString& str, int max)
{
    const char* bytes = nullptr;
    int n = 0;
    if (!readCounted(max, bytes, n)) {
        str.clear();
        return false;
    }
    str = n > 0 ? QString::fromUtf8(bytes, n) : QString();
    return true;
}

bool ReadStream::readStrId(Voicebook::StrId& id)
{
    bool ok = false;
    const int n = read<qint32>(&ok);
    if (!ok)
        return false;
    // A length out of range empties id, while missing characters further down leave it as it was.
    if (!verifyRange(n, 0, Voicebook::StrId::maxLength)) {
        id.clear();
        return false;
    }
    if (n == 0) {
        id.clear();
        return true;
    }
    const char* characters = reserveN(n, &ok);
    if (!characters)
        return false;
    id.copyData(characters, n);
    return true;
}

bool ReadStream::readRawData(void* dst, unsigned int n)
{
    // Checked before the cast below, which would make 0x80000000 a negative count.
    if (n > unsigned(std::numeric_limits<int>::max())) {
        tooManyBytes("ReadStream::readRawData", n);
        return false;
    }
    const char* bytes = reserveN(int(n), nullptr);
    if (!bytes)
        return false;
    if (n > 0)
        std::memcpy(dst, bytes, n);
    return true;
}

} // namespace Wirepack

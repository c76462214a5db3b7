#pragma once

#include <Voicebook/StrId.h>
#include <Wirepack/StreamValue.h>
#include <Wirepack/wirepack_export.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace Wirepack {

class WriteStream;

// An element type that writes itself: T::write(WriteStream&) const.
template <class T>
concept WritableElement = requires(const T& element, WriteStream& stream)
{
    element.write(stream);
};

// Writes the items of a format into a caller's array, which serves as a growing buffer: its size runs
// ahead of the position, and only the first pos() bytes are the stream (take them from data() or
// tmpData(), never from the array's size). Writing starts at offset 0 whatever the array held.
//
// The item rule of every format: each item starts at a multiple of 4 bytes from the start and takes
// its own size rounded up to a multiple of 4, padded with zeros. Numbers are little-endian in the
// width of their type. Byte arrays and strings (UTF-8) are an int32 length and the bytes, identifiers
// an int32 length of 0 to 39 and the characters, vectors an int32 count and the elements.
//
// A stream holds at most 2,147,483,647 bytes. A write beyond that is a state that must never occur:
// it is traced at the fatal level and refused whole.
class WIREPACK_EXPORT WriteStream
{
public:
    static constexpr qint64 maxStreamBytes = std::numeric_limits<int>::max();

    explicit WriteStream(QByteArray& array);
    // A version of 0 or less is traced and kept all the same.
    WriteStream(QByteArray& array, int version);

    int applicationDataVersion() const { return m_applicationDataVersion; }
    void setApplicationDataVersion(int version) { m_applicationDataVersion = version; }
    int pos() const { return m_pos; }
    // Moving forward zeroes the bytes in between, even ones written before; moving back shortens the
    // stream but keeps the array.
    void setPos(int pos);

    // A copy of the stream's bytes.
    QByteArray data() const;
    // A view of the stream's bytes without a copy, valid until the array changes or dies.
    QByteArray tmpData() const;

    template <StreamValue T>
    void write(T value)
    {
        char* item = reserveN(sizeof(T));
        if (!item)
            return;
        if constexpr (std::is_same_v<T, bool>)
            *item = value ? 1 : 0;
        else
            std::memcpy(item, &value, sizeof(T));
    }

    void writeByteArray(const QByteArray& array);
    void writeString(const QString& str);
    // The UTF-8 of the text, cut at a character boundary to at most maxBytes: what a reader with that
    // limit takes back. Text read from bytes that are not UTF-8 holds a three-byte replacement for
    // each bad byte, so it can outgrow the limit it was read with.
    static QByteArray boundedUtf8(const QString& str, int maxBytes);
    void writeStrId(const Voicebook::StrId& id);
    // n bytes without a length field, as one item.
    void writeRawData(const void* src, unsigned int n);
    void writeRawData(const QByteArray& array);

    // An int32 count, then each element by writeElement(element, stream); a member function pointer
    // such as &Element::write serves as well.
    template <class T, class ElementWriter>
    requires std::is_invocable_v<ElementWriter&, const T&, WriteStream&>
    void writeVector(const std::vector<T>& v, ElementWriter&& writeElement)
    {
        write<qint32>(qint32(v.size()));
        writeElements(v, writeElement);
    }

    // The same with the element type's own form: fixed-width values as write<T>, other types through
    // their member write(WriteStream&) const. Values that fill whole items are their own stream form,
    // so a run of them is one copy.
    template <class T>
    requires StreamValue<T> || WritableElement<T>
    void writeVector(const std::vector<T>& v)
    {
        if constexpr (PackedStreamValue<T>) {
            writeCounted(
                reinterpret_cast<const char*>(v.data()), qint64(v.size()) * qint64(sizeof(T)), qint32(v.size()));
            return;
        }
        write<qint32>(qint32(v.size()));
        if constexpr (WritableElement<T>) {
            writeElements(v, [](const T& element, WriteStream& stream) { element.write(stream); });
        } else {
            for (const T& value : v)
                write<T>(value);
        }
    }

private:
    // The one gate of every write: room for n bytes and their zero padding at the position, which then
    // moves behind them; null, after the fatal trace, when the stream would grow past maxStreamBytes.
    char* reserveN(qint64 n)
    {
        const qint64 size = (n + 3) & ~qint64(3);
        const qint64 end = m_pos + size;
        if (end > m_array->size() || end > maxStreamBytes)
            return reserveGrowing(n);
        char* item = m_array->data() + m_pos;
        if (size != n)
            std::memset(item + size - 4, 0, 4);
        m_pos = int(end);
        return item;
    }
    char* reserveGrowing(qint64 n);
    void growTo(qint64 end);
    // A count and n bytes behind it, reserved as one piece, which lays them down exactly as two items
    // would, so that they go in together or not at all.
    void writeCounted(const char* bytes, qint64 n, qint32 count);

    template <class T, class ElementWriter>
    void writeElements(const std::vector<T>& v, ElementWriter&& writeElement)
    {
        for (const T& element : v)
            std::invoke(writeElement, element, *this);
    }
    int m_applicationDataVersion = 0;
    int m_pos = 0;
    QByteArray* m_array;
};

} // namespace Wirepack

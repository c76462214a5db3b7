#pragma once

#include <Voicebook/StrId.h>
#include <Wirepack/StreamTraces.h>
#include <Wirepack/StreamValue.h>
#include <Wirepack/wirepack_export.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <functional>
#include <vector>

namespace Wirepack {

class ReadStream;

// An element type that reads itself: bool T::read(ReadStream&).
template <class T>
concept ReadableElement = requires(T& element, ReadStream& stream)
{
    {
        element.read(stream)
        } -> std::convertible_to<bool>;
};

// Reads the items of a format from a caller's array, in place. Every item starts at a multiple of 4
// bytes and is padded to one (see WriteStream). A read that fails leaves the position where it was, so
// readers may give up at the first false.
//
// The array is not copied: it must outlive the stream and must not change while the stream reads.
class WIREPACK_EXPORT ReadStream
{
public:
    explicit ReadStream(const QByteArray& array);
    // Reads only the first size bytes. A size outside the array is traced and the whole array is read.
    ReadStream(const QByteArray& array, int size);
    // The stream would point into a temporary that dies at the end of the statement.
    explicit ReadStream(QByteArray&&) = delete;
    ReadStream(QByteArray&&, int) = delete;

    // A number for the formats, not for the stream: a reader stores the version it found so that
    // nested readers can consult it.
    int applicationDataVersion() const { return m_applicationDataVersion; }
    void setApplicationDataVersion(int version) { m_applicationDataVersion = version; }

    int pos() const { return m_read; }
    int totalBytes() const { return m_totalBytes; }
    bool atEnd() const { return m_read >= m_totalBytes; }
    // A position outside the stream is traced and moves to the end.
    void setPos(int pos);
    void movePos(int delta);

    // An upper bound for the number of items of that size still in the stream; sizes up to 4 count
    // whole 4-byte words.
    unsigned int maxItemsLeft(size_t itemSize) const;

    // One fixed-width value; 0 when it is not there. With ok the failure is the caller's to handle and
    // is traced at the debug level, without it at the error level.
    template <StreamValue T>
    [[nodiscard]] T read(bool* ok = nullptr)
    {
        const char* item = reserveN(int(sizeof(T)), ok);
        if (!item)
            return T{};
        if constexpr (std::is_same_v<T, bool>) {
            return *item != 0;
        } else {
            T value;
            std::memcpy(&value, item, sizeof(T));
            return value;
        }
    }

    // An int32 length of 0 to max, then the bytes. On failure the array is cleared.
    [[nodiscard]] bool readByteArray(QByteArray& array, int max);
    // A byte array of at most max bytes of UTF-8. On failure the string is cleared.
    [[nodiscard]] bool readString(QString& str, int max);
    // An int32 length of 0 to 39, then the characters. A length out of range empties the identifier;
    // characters past the end leave it as it was.
    [[nodiscard]] bool readStrId(Voicebook::StrId& id);
    // n bytes without a length field.
    [[nodiscard]] bool readRawData(void* dst, unsigned int n);

    // An int32 count, then count elements, each read by readElement(element, stream), which returns
    // false when it fails; a member function pointer such as &Element::read serves as well. A count
    // beyond the words left is refused before the vector is touched. When an element fails, the
    // vector keeps its new size and the elements behind the failure keep what they held.
    template <class T, class ElementReader>
    requires std::is_invocable_r_v<bool, ElementReader&, T&, ReadStream&>
    [[nodiscard]] bool readVector(std::vector<T>& v, ElementReader&& readElement)
    {
        return readVectorCount(v) && readElements(v, readElement);
    }

    // The same with the element type's own form: fixed-width values as read<T>, other types through
    // their member bool read(ReadStream&).
    template <class T>
    requires StreamValue<T> || ReadableElement<T>
    [[nodiscard]] bool readVector(std::vector<T>& v)
    {
        if (!readVectorCount(v))
            return false;
        if constexpr (ReadableElement<T>)
            return readElements(v, [](T& element, ReadStream& stream) -> bool { return element.read(stream); });
        else
            return readValues(v);
    }

private:
    // The one gate of every read: a pointer to n bytes at the position, which then moves behind the
    // item and its padding; null when they are not all there.
    const char* reserveN(int n, bool* ok)
    {
        if (n >= 0 && m_read >= 0 && m_read <= m_totalBytes) {
            const qint64 padded = (qint64(n) + 3) & ~qint64(3);
            if (padded <= qint64(m_totalBytes) - m_read) {
                if (ok)
                    *ok = true;
                const char* item = m_array->constData() + m_read;
                m_read += int(padded);
                return item;
            }
        }
        return refuseRead(n, ok);
    }
    const char* refuseRead(int n, bool* ok);
    int validPos(long long pos) const;
    [[nodiscard]] bool verifyRange(int n, int min, int max) const;
    // An int32 length of 0 to max and the bytes behind it.
    [[nodiscard]] bool readCounted(int max, const char*& bytes, int& n);

    // Reads the count of a vector and resizes it; the count must fit in the words left.
    template <class T>
    [[nodiscard]] bool readVectorCount(std::vector<T>& v)
    {
        bool ok = false;
        const auto count = quint32(read<qint32>(&ok));
        if (!ok)
            return false;
        const unsigned int room = maxItemsLeft(0);
        if (count > room) {
            tooManyItems("ReadStream::readVector", count, room);
            return false;
        }
        v.resize(count);
        return true;
    }
    template <class T, class ElementReader>
    [[nodiscard]] bool readElements(std::vector<T>& v, ElementReader&& readElement)
    {
        for (T& element : v) {
            if (!std::invoke(readElement, element, *this))
                return false;
        }
        return true;
    }
    // A run of values that fill whole items is copied in one piece when all of it is there; else they
    // are read one by one, so that a short stream fails at the same element either way.
    template <StreamValue T>
    [[nodiscard]] bool readValues(std::vector<T>& v)
    {
        if constexpr (PackedStreamValue<T>) {
            const qint64 bytes = qint64(v.size()) * qint64(sizeof(T));
            if (bytes <= qint64(m_totalBytes) - m_read) {
                if (bytes > 0)
                    std::memcpy(v.data(), m_array->constData() + m_read, size_t(bytes));
                m_read += int(bytes);
                return true;
            }
        }
        bool ok = true;
        for (size_t i = 0; ok && i < v.size(); ++i)
            v[i] = read<T>(&ok);
        return ok;
    }

    int m_applicationDataVersion = 0;
    int m_read = 0;
    int m_totalBytes = 0;
    const QByteArray* m_array;
};

} // namespace Wirepack

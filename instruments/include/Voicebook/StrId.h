#pragma once

#include <Voicebook/voicebook_export.h>

#include <QByteArray>

#include <compare>
#include <cstring>

namespace Voicebook {

// The storage of every 40-byte identifier: up to 39 characters, a terminating zero and zeros up to
// the end. Because every byte behind the terminator is zero, comparing or copying all 40 bytes agrees
// with a C-string comparison, which keeps map lookups a plain memcmp.
//
// StrId itself cannot be constructed, copied or compared: each kind of identifier is its own type
// (derive from StrIdT below), so an identifier of one kind is never taken for another. Code that works
// on the layout alone (the byte streams) takes a StrId reference.
class VOICEBOOK_EXPORT StrId
{
public:
    static constexpr int capacity = 40;
    static constexpr int maxLength = capacity - 1;

    // The characters up to the terminating zero; traces print them with %s.
    const char* c_str() const { return m_chars; }
    bool isEmpty() const { return m_chars[0] == 0; }
    int length() const { return int(strnlen(m_chars, capacity)); }
    void clear() { std::memset(m_chars, 0, capacity); }

    // Copies n characters that carry no terminator (as read from a stream) and zeroes the rest; a zero
    // among them ends the characters there. More than maxLength characters are traced and leave the
    // identifier empty.
    void copyData(const char* data, int n);

protected:
    StrId() = default;
    // A null pointer or a text longer than maxLength leaves the identifier empty, without a trace.
    explicit StrId(const char* text)
    {
        if (!text)
            return;
        const size_t n = strnlen(text, capacity);
        if (n <= size_t(maxLength))
            std::memcpy(m_chars, text, n);
    }
    // Copied up to its first zero byte; an array of capacity bytes or more leaves the identifier empty.
    explicit StrId(const QByteArray& text)
    {
        if (text.size() > maxLength)
            return;
        const size_t n = strnlen(text.constData(), size_t(text.size()));
        if (n > 0)
            std::memcpy(m_chars, text.constData(), n);
    }
    StrId(const StrId&) = default;
    StrId& operator=(const StrId&) = default;
    ~StrId() = default;

    int compare(const StrId& other) const { return std::memcmp(m_chars, other.m_chars, capacity); }

private:
    char m_chars[capacity] = {};
};

// One kind of identifier. A new kind is a class deriving from StrIdT with itself as the argument:
//
//     class LayerPluginId : public Voicebook::StrIdT<LayerPluginId>
//     {
//     public:
//         using StrIdT::StrIdT;
//     };
//
// Identifiers of one kind compare with each other (== and the ordering maps use); kinds do not mix.
template <class Kind>
class StrIdT : public StrId
{
public:
    StrIdT() = default;
    explicit StrIdT(const char* text)
        : StrId(text)
    { }
    explicit StrIdT(const QByteArray& text)
        : StrId(text)
    { }

    friend bool operator==(const Kind& a, const Kind& b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const Kind& a, const Kind& b) { return a.compare(b) <=> 0; }
};

} // namespace Voicebook

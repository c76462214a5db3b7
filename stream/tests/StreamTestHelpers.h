#pragma once

#include <Wirepack/WriteStream.h>

#include <QByteArray>

#include <functional>

namespace WirepackTest {

// The bytes a writer leaves in a stream over a fresh array.
inline QByteArray written(const std::function<void(Wirepack::WriteStream&)>& writeItems)
{
    QByteArray buffer;
    Wirepack::WriteStream stream(buffer);
    writeItems(stream);
    return stream.data();
}

// Expected bytes are spelled in hex with spaces between the items.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace WirepackTest

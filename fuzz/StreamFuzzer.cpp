// The stream primitives under hostile counts and positions. The input opens with a count of
// operation bytes and the operations; the rest is the stream they read. Whatever the counts say, a
// read stays inside the bytes, takes no more than its limit, and what was read writes and reads
// back the same.

#include "FuzzSupport.h"

#include <Voicebook/InstrumentId.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QString>

#include <algorithm>
#include <vector>

using Wirepack::ReadStream;
using Wirepack::WriteStream;

namespace {

constexpr int maxOperations = 48;

void checkPosition(const ReadStream& in)
{
    KORV_FUZZ_CHECK(in.pos() >= 0 && in.pos() <= in.totalBytes());
}

void byteArrayReadsBack(ReadStream& in, int max)
{
    QByteArray array;
    if (!in.readByteArray(array, max)) {
        KORV_FUZZ_CHECK(array.isEmpty());
        return;
    }
    KORV_FUZZ_CHECK(array.size() <= max);
    QByteArray bytes;
    WriteStream out(bytes);
    out.writeByteArray(array);
    const QByteArray written = out.data();
    ReadStream again(written);
    QByteArray copy;
    KORV_FUZZ_CHECK(again.readByteArray(copy, max) && copy == array && again.atEnd());
}

void stringReadsBack(ReadStream& in, int max)
{
    QString text;
    if (!in.readString(text, max))
        return;
    QByteArray bytes;
    WriteStream out(bytes);
    out.writeString(text);
    const QByteArray written = out.data();
    ReadStream again(written);
    QString copy;
    // Bytes that are not UTF-8 grow when decoded; within the limit they read back as they were written.
    if (text.toUtf8().size() <= max)
        KORV_FUZZ_CHECK(again.readString(copy, max) && copy == text);
}

template <class T>
void vectorWithinTheBytes(ReadStream& in)
{
    const unsigned int before = in.maxItemsLeft(sizeof(T));
    std::vector<T> values;
    if (in.readVector(values)) {
        KORV_FUZZ_CHECK(values.size() <= before);
    }
}

void elementVector(ReadStream& in)
{
    std::vector<QByteArray> values;
    const unsigned int before = in.maxItemsLeft(4);
    const bool read
        = in.readVector(values, [](QByteArray& value, ReadStream& stream) { return stream.readByteArray(value, 64); });
    if (read) {
        KORV_FUZZ_CHECK(values.size() <= before);
    }
}

void operate(ReadStream& in, uint8_t operation)
{
    const int argument = operation >> 4;
    switch (operation & 15) {
    case 0:
        (void)in.read<int8_t>();
        break;
    case 1:
        (void)in.read<int16_t>();
        break;
    case 2:
        (void)in.read<int32_t>();
        break;
    case 3:
        (void)in.read<int64_t>();
        break;
    case 4:
        (void)in.read<double>();
        break;
    case 5:
        byteArrayReadsBack(in, argument * 64);
        break;
    case 6:
        stringReadsBack(in, argument * 32);
        break;
    case 7: {
        Voicebook::InstrumentId id;
        (void)in.readStrId(id);
        KORV_FUZZ_CHECK(id.length() <= Voicebook::StrId::maxLength);
        break;
    }
    case 8: {
        const unsigned int n = unsigned(in.read<uint32_t>());
        const long long left = in.totalBytes() - in.pos();
        const long long padded = (static_cast<long long>(n) + 3) / 4 * 4; // items fill whole words
        if (padded <= left) {
            std::vector<char> buffer(n + 1);
            KORV_FUZZ_CHECK(in.readRawData(buffer.data(), n));
        } else if (n > left) {
            char buffer[1];
            KORV_FUZZ_CHECK(!in.readRawData(buffer, n)); // a count beyond the bytes fails before it copies
        }
        break;
    }
    case 9:
        vectorWithinTheBytes<int32_t>(in);
        break;
    case 10:
        vectorWithinTheBytes<double>(in);
        break;
    case 11:
        vectorWithinTheBytes<uint8_t>(in);
        break;
    case 12:
        elementVector(in);
        break;
    case 13:
        in.setPos(in.read<int32_t>());
        break;
    case 14:
        in.movePos(in.read<int32_t>());
        break;
    default:
        (void)in.maxItemsLeft(size_t(argument) * 1000003u);
        break;
    }
    checkPosition(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    if (size < 1)
        return 0;
    const size_t operations = std::min<size_t>(std::min<size_t>(data[0], maxOperations), size - 1);
    const QByteArray bytes = KorvFuzz::bytesOf(data + 1 + operations, size - 1 - operations);
    ReadStream in(bytes);
    for (size_t i = 0; i < operations; ++i)
        operate(in, data[1 + i]);
    return 0;
}

/*
 * Compares what WriteStream leaves in an array with bytes spelled in hex, and watches the array
 * itself for growth, sharing and refused writes. The array may be larger than the stream: only the
 * bytes before pos() belong to the stream, so data() gives the contents and buffer.size() shows
 * the growth. A write beyond the limit is traced as fatal and has to leave both position and array
 * as they were.
 */
#include "StreamTestHelpers.h"

#include <Voicebook/InstrumentId.h>
#include <Voicebook/Technique.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cstdint>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Wirepack::ReadStream;
using Wirepack::WriteStream;
using WirepackTest::hex;
using WirepackTest::written;

TEST(WriteStream, ItemsArePaddedToFourBytes)
{
    // The string is its length 2, the two letters and two zero bytes, which makes 16 bytes with
    // the two words before it.
    const QByteArray bytes = written([](WriteStream& s) {
        s.write<qint32>(5);
        s.write<quint8>(1);
        s.writeString(QStringLiteral("ab"));
    });
    EXPECT_EQ(bytes, hex("05000000 01000000 02000000 61620000"));
}

TEST(WriteStream, ValuesKeepTheirOwnWidth)
{
    struct Case
    {
        const char* name;
        std::function<void(WriteStream&)> writeItem;
        QByteArray expected;
    };
    // Values are little-endian and their padding is zero, not a copy of the sign: -2 as int16 is
    // fe ff 00 00. An empty counted item is its zero length alone, while raw bytes carry no
    // length, so an empty raw write leaves nothing at all.
    const Case cases[] = {
        {"uint8 200", [](WriteStream& s) { s.write<quint8>(200); }, hex("c8000000")},
        {"int8 -5 is not sign-extended", [](WriteStream& s) { s.write<qint8>(-5); }, hex("fb000000")},
        {"int16 -2", [](WriteStream& s) { s.write<qint16>(-2); }, hex("feff0000")},
        {"int32 -2", [](WriteStream& s) { s.write<qint32>(-2); }, hex("feffffff")},
        {"uint32", [](WriteStream& s) { s.write<quint32>(0x01020304u); }, hex("04030201")},
        {"float 1.5", [](WriteStream& s) { s.write<float>(1.5f); }, hex("0000c03f")},
        {"int64", [](WriteStream& s) { s.write<qint64>(0x0102030405060708LL); }, hex("0807060504030201")},
        {"double -2.0", [](WriteStream& s) { s.write<double>(-2.0); }, hex("00000000 000000c0")},
        {"bool true", [](WriteStream& s) { s.write(true); }, hex("01000000")},
        {"bool false", [](WriteStream& s) { s.write(false); }, hex("00000000")},
        {"one-byte enumeration", [](WriteStream& s) { s.write(Voicebook::Technique::steadyblow); }, hex("05000000")},
        {"empty byte array", [](WriteStream& s) { s.writeByteArray(QByteArray()); }, hex("00000000")},
        {"empty string", [](WriteStream& s) { s.writeString(QString()); }, hex("00000000")},
        {"empty identifier", [](WriteStream& s) { s.writeStrId(Voicebook::InstrumentId()); }, hex("00000000")},
        {"identifier", [](WriteStream& s) { s.writeStrId(Voicebook::InstrumentId("cello")); },
            hex("05000000 63656c6c 6f000000")},
        {"byte array of 4", [](WriteStream& s) { s.writeByteArray("abcd"); }, hex("04000000 61626364")},
        {"raw bytes", [](WriteStream& s) { s.writeRawData("xyz", 3); }, hex("78797a00")},
        {"no raw bytes", [](WriteStream& s) { s.writeRawData(QByteArray()); }, hex("")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.writeItem).toHex(' '), c.expected.toHex(' ')) << c.name;
}

TEST(WriteStream, PaddingIsZeroWhateverTheArrayHeld)
{
    // Filled with ff, which would show through wherever a padding byte was not written.
    QByteArray buffer(64, '\xff');
    WriteStream stream(buffer);
    stream.writeString(QString::fromUtf8("h\xc3\xa9llo")); // 6 bytes of UTF-8
    stream.writeString(QStringLiteral("hello"));
    EXPECT_EQ(stream.data(), hex("06000000 68c3a96c 6c6f0000 05000000 68656c6c 6f000000"));
}

TEST(WriteStream, SetPosForwardZeroesAndBackShortens)
{
    QByteArray buffer;
    WriteStream stream(buffer);
    stream.setPos(100);
    // An empty array grows to 0 / 4 + 100 + 1024 bytes.
    EXPECT_EQ(buffer.size(), 1124);
    EXPECT_EQ(stream.data(), QByteArray(100, '\0'));

    // Moving back lowers the position only. The array keeps its size, and data() ends behind the
    // last write, at 12.
    stream.setPos(8);
    stream.write<qint32>(-1);
    EXPECT_EQ(stream.data(), hex("00000000 00000000 ffffffff"));
    EXPECT_EQ(buffer.size(), 1124);

    // Forward again over bytes written before: they become zero.
    stream.setPos(4);
    // Zeroes the bytes from 4 up to 16, among them the ffffffff written at 8.
    stream.setPos(16);
    EXPECT_EQ(stream.data(), QByteArray(16, '\0'));
}

TEST(WriteStream, InvalidPositionAndVersionAreTraced)
{
    TraceCapture capture;
    QByteArray buffer;
    WriteStream stream(buffer);
    stream.write<qint32>(1);
    stream.setPos(-1);
    // A negative position is ignored, unlike in ReadStream, where a bad position moves to the end.
    EXPECT_EQ(stream.pos(), 4);
    EXPECT_TRUE(capture.contains(Trace::Error, "WriteStream::setPos # -1 is not a place in a buffer"));

    for (int version : {0, -3}) {
        const WriteStream versioned(buffer, version);
        // An invalid version is traced but still stored.
        EXPECT_EQ(versioned.applicationDataVersion(), version);
    }
    EXPECT_TRUE(
        capture.contains(Trace::Error, "WriteStream::WriteStream # Version explicitly set to an invalid value: 0"));
    EXPECT_TRUE(
        capture.contains(Trace::Error, "WriteStream::WriteStream # Version explicitly set to an invalid value: -3"));
    const WriteStream valid(buffer, 3);
    EXPECT_EQ(valid.applicationDataVersion(), 3);
    // One line for the position and two for the versions; the valid version 3 adds none.
    EXPECT_EQ(capture.countAtLeast(Trace::Error), 3);
}

TEST(WriteStream, ArrayGrowsByAQuarterPlusOneKiB)
{
    QByteArray buffer;
    WriteStream stream(buffer);
    stream.write<qint32>(1);
    EXPECT_EQ(buffer.size(), 1028);
    // A position equal to the array's size still fits, so nothing grows.
    stream.setPos(1028);
    EXPECT_EQ(buffer.size(), 1028);
    stream.write<qint64>(2);
    // A quarter of the old size, the end that is needed (1028 + 8) and 1 KiB: 257 + 1036 + 1024 =
    // 2317.
    EXPECT_EQ(buffer.size(), 1028 / 4 + 1036 + 1024);
    EXPECT_EQ(stream.pos(), 1036);
}

TEST(WriteStream, DataCopiesAndTmpDataViews)
{
    QByteArray buffer;
    WriteStream stream(buffer);
    stream.write<qint32>(7);
    const QByteArray copy = stream.data();
    const QByteArray view = stream.tmpData();
    // The view points into the array itself, so it may be used only until the array is reallocated
    // or destroyed.
    EXPECT_EQ(view.constData(), buffer.constData());
    EXPECT_NE(copy.constData(), buffer.constData());
    EXPECT_EQ(copy, view);
    EXPECT_EQ(view.size(), 4);
}

TEST(WriteStream, SharedArrayIsDetachedNotOverwritten)
{
    const QByteArray original(8, 'x');
    // Both arrays share one block of bytes here, so the writer has to detach its own before it
    // changes anything.
    QByteArray buffer = original;
    WriteStream stream(buffer);
    stream.write<qint32>(0);
    EXPECT_EQ(original, QByteArray(8, 'x'));
    EXPECT_EQ(stream.data(), hex("00000000"));
}

// Sizes are computed in 64 bits: a 32-bit sum would wrap and let a huge write through into a small
// buffer.
TEST(WriteStream, WritesPastTheLimitAreRefusedWhole)
{
    TraceCapture capture;
    QByteArray buffer;
    WriteStream stream(buffer);
    stream.write<qint64>(1);
    const QByteArray before = buffer;
    const char small[8] = {};

    // Rounded up to a multiple of 4 this is 4294967296, which is 0 in 32 bits: the sum would come
    // out as 8 and seem to fit.
    stream.writeRawData(small, 0xfffffffdu);
    EXPECT_TRUE(
        capture.contains(Trace::Fatal, "WriteStream::reserveN # 4294967296 bytes at 8 is more than a stream can hold"))
        << capture.dump().constData();
    stream.writeRawData(small, 0x80000000u);
    EXPECT_TRUE(capture.contains(Trace::Fatal, "WriteStream::reserveN # 2147483648 bytes at 8"));

    // A view that claims more than a stream can hold; it is never read.
    const QByteArray huge = QByteArray::fromRawData(small, 3'000'000'000LL);
    // The length and the bytes are reserved together, so the refusal leaves no lone length in the
    // stream.
    stream.writeByteArray(huge);
    stream.writeRawData(huge);
    // The two raw writes with a plain count and the two with the huge array.
    EXPECT_EQ(capture.count(Trace::Fatal, "is more than a stream can hold"), 4);

    EXPECT_EQ(stream.pos(), 8);
    EXPECT_EQ(buffer, before);
    // Still the size from the first write, 8 + 1024, as the limit is checked before the array
    // grows.
    EXPECT_EQ(buffer.size(), 1032);

    // The stream goes on working below the limit.
    stream.write<qint32>(3);
    EXPECT_EQ(stream.data(), hex("01000000 00000000 03000000"));
}

TEST(WriteStream, BoundedUtf8IsCutAtACharacterBoundaryAndReadsBack)
{
    struct Case
    {
        const char* name;
        QString text;
        int maxBytes;
        QByteArray expected;
    };
    // A cut inside a character moves back to its first byte. With a limit of 5, the three two-byte
    // characters are cut at 4; with a limit of 2, the single three-byte character leaves nothing.
    const Case cases[] = {
        {"within the limit", QStringLiteral("ab"), 10, "ab"},
        {"plain text", QStringLiteral("abc"), 2, "ab"},
        {"inside a two-byte character", QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9"), 5, "\xc3\xa9\xc3\xa9"},
        {"inside the only character", QString::fromUtf8("\xe2\x82\xac"), 2, ""},
        // Each bad byte reads as a three-byte replacement character.
        {"read from bytes that are not UTF-8", QString::fromUtf8("\xc2\xc2"), 4, "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bounded = WriteStream::boundedUtf8(c.text, c.maxBytes);
        EXPECT_EQ(bounded, c.expected);
        QByteArray buffer;
        WriteStream stream(buffer);
        stream.writeByteArray(bounded);
        const QByteArray bytes = stream.data();
        ReadStream in(bytes);
        QString back;
        // The same limit serves for reading, so a text cut by the writer is never refused for its
        // length.
        EXPECT_TRUE(in.readString(back, c.maxBytes));
    }
}

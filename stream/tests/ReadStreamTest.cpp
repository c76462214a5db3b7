/*
 * Checks the reader against bytes that come from WriteStream or are spelled in hex, which pins the
 * format without relying on the writer. Besides the values, the tests look at the position after a
 * failure and at the level and text of the trace line. A TraceCapture is created before the calls
 * whose lines it is to hold. The arrays are named locals because a stream keeps only a pointer to
 * its array.
 */
#include "StreamTestHelpers.h"

#include <Voicebook/InstrumentId.h>
#include <Voicebook/Technique.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Voicebook::InstrumentId;
using Wirepack::ReadStream;
using Wirepack::WriteStream;
using WirepackTest::hex;
using WirepackTest::written;

TEST(ReadStream, ReadsBackWhatWasWritten)
{
    // Items carry no type, so they are read below in the order they are written here; a wrong
    // width or missing padding in one would shift all that follow.
    const QByteArray bytes = written([](WriteStream& s) {
        s.write<qint8>(-5);
        s.write<qint16>(-300);
        s.write<float>(0.25f);
        s.write<qint64>(-1234567890123LL);
        s.write<double>(3.5);
        s.write(true);
        s.write(Voicebook::Technique::ricochet);
        // The length is passed explicitly because the data starts with a zero byte, where a C
        // string would end.
        s.writeByteArray(QByteArray("\0\1\2", 3));
        s.writeString(QString::fromUtf8("d\xc3\xa9j\xc3\xa0"));
        s.writeStrId(InstrumentId("acoustic-guitar"));
        s.writeRawData("raw", 3);
    });
    ReadStream stream(bytes);
    bool ok = false;
    EXPECT_EQ(stream.read<qint8>(&ok), -5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(stream.read<qint16>(), -300);
    EXPECT_EQ(stream.read<float>(), 0.25f);
    EXPECT_EQ(stream.read<qint64>(), -1234567890123LL);
    EXPECT_EQ(stream.read<double>(), 3.5);
    EXPECT_TRUE(stream.read<bool>());
    EXPECT_EQ(stream.read<Voicebook::Technique>(), Voicebook::Technique::ricochet);
    QByteArray array;
    // The limit equals the length, which is still accepted.
    EXPECT_TRUE(stream.readByteArray(array, 3));
    EXPECT_EQ(array, QByteArray("\0\1\2", 3));
    QString text;
    EXPECT_TRUE(stream.readString(text, 100));
    EXPECT_EQ(text, QString::fromUtf8("d\xc3\xa9j\xc3\xa0"));
    InstrumentId id;
    EXPECT_TRUE(stream.readStrId(id));
    EXPECT_EQ(id, InstrumentId("acoustic-guitar"));
    char raw[3] = {};
    EXPECT_TRUE(stream.readRawData(raw, 3));
    EXPECT_EQ(QByteArray(raw, 3), "raw");
    // Nothing is left over, so the reader consumed the same padding as the writer added, that of
    // the raw bytes included.
    EXPECT_TRUE(stream.atEnd());
}

TEST(ReadStream, OneByteValueAndInt32ShareTheirBytes)
{
    // 200 is 0xc8. The byte comes first and its three padding bytes are zero, which is also how a
    // little-endian 32-bit 200 looks.
    const QByteArray bytes = hex("c8000000");
    EXPECT_EQ(written([](WriteStream& s) { s.write<quint8>(200); }), bytes);
    ReadStream stream(bytes);
    EXPECT_EQ(stream.read<qint32>(), 200);
    stream.setPos(0);
    EXPECT_EQ(stream.read<quint8>(), 200);
}

TEST(ReadStream, AnyNonZeroByteIsTrue)
{
    // The writer stores true as 1; the reader has to accept 2 and 255 as well.
    const QByteArray bytes = hex("02000000 00000000 ff000000");
    ReadStream stream(bytes);
    EXPECT_TRUE(stream.read<bool>());
    EXPECT_FALSE(stream.read<bool>());
    EXPECT_TRUE(stream.read<bool>());
}

TEST(ReadStream, EmptyArrayAndStringTakeOneWord)
{
    // The last word is no part of the two items. Positions 4 and 8 below show that an empty item
    // takes its count and nothing more.
    const QByteArray bytes = hex("00000000 00000000 05000000");
    ReadStream stream(bytes);
    // Filled beforehand, so that a reader that leaves its output alone on a zero length is
    // noticed.
    QByteArray array("stale");
    EXPECT_TRUE(stream.readByteArray(array, 10));
    EXPECT_TRUE(array.isEmpty());
    EXPECT_EQ(stream.pos(), 4);
    QString text = QStringLiteral("stale");
    EXPECT_TRUE(stream.readString(text, 10));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(stream.pos(), 8);
}

TEST(ReadStream, ItemWithoutItsPaddingIsPastTheEnd)
{
    TraceCapture capture;
    // The second item has its 2 bytes but not the 2 bytes of padding: it would end at 8, and the
    // array ends at 6.
    const QByteArray bytes = hex("01000000 0200");
    ReadStream stream(bytes);
    stream.setPos(4);
    // Starts as true, so only the failing read can have cleared it.
    bool ok = true;
    EXPECT_EQ(stream.read<qint16>(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(stream.pos(), 4);
    EXPECT_TRUE(
        capture.contains(Trace::Debug, "ReadStream::reserveN # Reading past the end of the buffer, 2 bytes at 4 of 6"))
        << capture.dump().constData();

    // Without a flag the caller may not notice the 0, so the line is an error.
    EXPECT_EQ(stream.read<qint16>(), 0);
    EXPECT_TRUE(
        capture.contains(Trace::Error, "ReadStream::reserveN # Reading past the end of the buffer, 2 bytes at 4 of 6"));
    // Neither refusal moved the position, so a caller can tell where the data ran out.
    EXPECT_EQ(stream.pos(), 4);
}

TEST(ReadStream, LengthAtTheLimitIsReadOneMoreIsNot)
{
    TraceCapture capture;
    // A length of 5, the five letters of hello and three bytes of padding, 12 bytes in all.
    const QByteArray bytes = hex("05000000 68656c6c 6f000000");
    struct Case
    {
        int max;
        bool ok;
    };
    for (const Case c : {Case{5, true}, Case{4, false}}) {
        ReadStream stream(bytes);
        QByteArray array("stale");
        QString text = QStringLiteral("stale");
        EXPECT_EQ(stream.readByteArray(array, c.max), c.ok) << c.max;
        stream.setPos(0);
        EXPECT_EQ(stream.readString(text, c.max), c.ok) << c.max;
        EXPECT_EQ(array, c.ok ? QByteArray("hello") : QByteArray());
        EXPECT_EQ(text, c.ok ? QStringLiteral("hello") : QString());
        // A successful read passes the length and the padded text, 4 + 8 = 12. A refused length
        // has been consumed itself, hence 4.
        EXPECT_EQ(stream.pos(), c.ok ? 12 : 4);
    }
    // Once for the byte array and once for the string, both with the limit of 4. The position is
    // already 4 because the length is read before it is checked.
    EXPECT_EQ(capture.count(Trace::Debug, "ReadStream::verifyRange # Out of range, n: 5 min: 0 max: 4 m_read: 4"), 2);
}

TEST(ReadStream, NegativeLengthOrBytesPastTheEndFail)
{
    TraceCapture capture;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* trace;
    };
    // The three cases fail at different steps: the range check of the length, the bytes after it,
    // and the length itself, which needs 4 bytes where only 2 exist.
    const Case cases[] = {
        {"negative length", hex("ffffffff 61626364"), "ReadStream::verifyRange # Out of range, n: -1 min: 0 max: 100"},
        {"bytes past the end", hex("05000000 68656c6c 6f"), "Reading past the end of the buffer, 5 bytes at 4 of 9"},
        {"no length", hex("0500"), "Reading past the end of the buffer, 4 bytes at 0 of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        ReadStream stream(c.bytes);
        QByteArray array("stale");
        EXPECT_FALSE(stream.readByteArray(array, 100));
        EXPECT_TRUE(array.isEmpty());
        EXPECT_TRUE(capture.contains(Trace::Debug, c.trace)) << capture.dump().constData();
        // readByteArray passes a flag to its inner reads and reports the failure by its result, so
        // the lines stay at debug level.
        EXPECT_EQ(capture.countAtLeast(Trace::Warning), 0);
    }
}

TEST(ReadStream, IdentifierLengthOutOfRangeEmptiesShortBytesKeep)
{
    TraceCapture capture;
    const std::string text39(39, 'i');
    const QByteArray length39 = written([&](WriteStream& s) { s.writeStrId(InstrumentId(text39.c_str())); });
    // 39 characters are padded to 40 bytes. With four more bytes and the length patched to 40, all
    // announced bytes are present, so only the length limit can refuse the read.
    QByteArray length40 = length39 + QByteArray(4, 'j');
    length40[0] = 40;
    const QByteArray shortBytes = hex("05000000 6365");

    InstrumentId id("violin");
    ReadStream full(length39);
    EXPECT_TRUE(full.readStrId(id));
    EXPECT_STREQ(id.c_str(), text39.c_str());

    id = InstrumentId("violin");
    ReadStream tooLong(length40);
    EXPECT_FALSE(tooLong.readStrId(id));
    // All 40 bytes are compared, so leftovers of the old text behind the first zero would show as
    // well.
    EXPECT_EQ(QByteArray(id.c_str(), 40), QByteArray(40, '\0'));
    EXPECT_EQ(tooLong.pos(), 4);
    EXPECT_TRUE(
        capture.contains(Trace::Debug, "ReadStream::verifyRange # Out of range, n: 40 min: 0 max: 39 m_read: 4"));

    id = InstrumentId("violin");
    ReadStream truncated(shortBytes);
    EXPECT_FALSE(truncated.readStrId(id));
    // The length 5 is in range but only 2 characters follow, so the read fails before id is
    // touched.
    EXPECT_EQ(id, InstrumentId("violin"));
    EXPECT_EQ(truncated.pos(), 4);

    const QByteArray zero = hex("00000000");
    ReadStream empty(zero);
    // A zero length is a success that empties id, which still held the old name.
    EXPECT_TRUE(empty.readStrId(id));
    EXPECT_TRUE(id.isEmpty());
    EXPECT_EQ(capture.countAtLeast(Trace::Warning), 0);
}

TEST(ReadStream, MaxItemsLeftCountsWordsOrWholeItems)
{
    const QByteArray bytes(16, '\0');
    ReadStream stream(bytes);
    stream.setPos(4);
    struct Case
    {
        size_t itemSize;
        unsigned int items;
    };
    // 12 bytes are left. Sizes up to 4 count as one word and give 3 items; beyond that whole items
    // count, so 12 / 5 gives 2, 12 / 8 gives 1 and 12 / 13 gives 0.
    for (const Case c : {Case{0, 3}, Case{1, 3}, Case{3, 3}, Case{4, 3}, Case{5, 2}, Case{8, 1}, Case{13, 0}})
        EXPECT_EQ(stream.maxItemsLeft(c.itemSize), c.items) << c.itemSize;
    stream.setPos(16);
    EXPECT_EQ(stream.maxItemsLeft(0), 0u);
}

TEST(ReadStream, PositionsOutsideTheStreamMoveToTheEnd)
{
    TraceCapture capture;
    const QByteArray bytes(12, '\0');
    ReadStream stream(bytes);
    // The position just behind the last byte is valid and leaves no trace line.
    stream.setPos(12);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(capture.lines().size(), 0);

    struct Case
    {
        const char* name;
        std::function<void(ReadStream&)> move;
        const char* trace;
    };
    const Case cases[] = {
        {"one beyond", [](ReadStream& s) { s.setPos(13); },
            "ReadStream::setPos # 13 is not inside the 12 bytes there are"},
        {"negative", [](ReadStream& s) { s.setPos(-1); },
            "ReadStream::setPos # -1 is not inside the 12 bytes there are"},
        {"move before the start", [](ReadStream& s) { s.movePos(-5); }, "ReadStream::setPos # -1 is not inside"},
        // The target is formed in 64 bits: in 32 it would wrap to a negative position.
        {"move that overflows an int", [](ReadStream& s) { s.movePos(std::numeric_limits<int>::max()); },
            "ReadStream::setPos # 2147483651 is not inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        // Each case starts from 4, so a move by -5 aims at -1 and a move by 2147483647 aims at
        // 2147483651.
        stream.setPos(4);
        c.move(stream);
        EXPECT_EQ(stream.pos(), 12);
        EXPECT_TRUE(stream.atEnd());
        EXPECT_TRUE(capture.contains(Trace::Error, c.trace)) << capture.dump().constData();
    }
    // A valid backward move, to show that movePos adds to the current position.
    stream.setPos(8);
    stream.movePos(-4);
    EXPECT_EQ(stream.pos(), 4);
}

TEST(ReadStream, SizeOutsideTheArrayReadsTheWholeArray)
{
    TraceCapture capture;
    const QByteArray bytes = hex("01000000 02000000");
    // The values next to the valid range of 0 to 8 on either side.
    for (int size : {-1, 9}) {
        ReadStream stream(bytes, size);
        EXPECT_EQ(stream.totalBytes(), 8) << size;
        EXPECT_EQ(stream.pos(), 0);
    }
    EXPECT_TRUE(capture.contains(Trace::Error, "ReadStream::ReadStream # Told to read -1 bytes of an array of 8"));
    EXPECT_TRUE(capture.contains(Trace::Error, "ReadStream::ReadStream # Told to read 9 bytes of an array of 8"));

    // A size inside the array ends the stream early: the second value is in the array, but behind
    // the 4 bytes the stream may read.
    ReadStream first(bytes, 4);
    EXPECT_EQ(first.read<qint32>(), 1);
    bool ok = true;
    EXPECT_EQ(first.read<qint32>(&ok), 0);
    EXPECT_FALSE(ok);
}

TEST(ReadStream, ArrayBeyondAnIntIsClamped)
{
    TraceCapture capture;
    const char small[4] = {};
    // A view that claims more than an int can count; nothing here reads it.
    const QByteArray huge = QByteArray::fromRawData(small, 3'000'000'000LL);
    const ReadStream whole(huge);
    EXPECT_EQ(whole.totalBytes(), std::numeric_limits<int>::max());
    // The requested size is compared with the array's own 64-bit size, so 4 is accepted without a
    // trace line.
    const ReadStream part(huge, 4);
    EXPECT_EQ(part.totalBytes(), 4);
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(ReadStream, RawReadsBeyondAnIntAreRefused)
{
    TraceCapture capture;
    const QByteArray bytes = hex("01000000");
    ReadStream stream(bytes);
    char dst[4] = {};
    // One more than an int can hold, refused before anything is reserved. The 5 bytes further down
    // do fit in an int and are refused by the end of the buffer instead.
    EXPECT_FALSE(stream.readRawData(dst, 0x80000000u));
    EXPECT_TRUE(capture.contains(Trace::Error, "ReadStream::readRawData # 2147483648 bytes is more than can be read"));
    EXPECT_FALSE(stream.readRawData(dst, 5));
    // readRawData passes no flag on, so running past the end is traced as an error although the
    // caller gets false.
    EXPECT_TRUE(capture.contains(Trace::Error, "Reading past the end of the buffer, 5 bytes at 0 of 4"));
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(stream.readRawData(dst, 4));
    EXPECT_EQ(stream.pos(), 4);
}

TEST(ReadStream, VersionIsTheCallers)
{
    const QByteArray bytes;
    // A stream over an empty array is at its end from the start, and its version stays 0 until the
    // caller sets one.
    ReadStream stream(bytes);
    EXPECT_EQ(stream.applicationDataVersion(), 0);
    stream.setApplicationDataVersion(3);
    EXPECT_EQ(stream.applicationDataVersion(), 3);
    EXPECT_TRUE(stream.atEnd());
}

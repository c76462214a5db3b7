/*
 * Checks how vectors are stored: a 32-bit count, then the items one after another. Elements may be
 * plain values, records with their own read and write, or anything passed through a member pointer
 * or a lambda, and the ways are compared with each other byte for byte. Two kinds of failure are
 * kept apart: a count that cannot fit leaves the vector alone, while an element that fails midway
 * leaves it resized and partly filled.
 */
#include "StreamTestHelpers.h"

#include <Voicebook/InstrumentId.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Voicebook::InstrumentId;
using Wirepack::ReadStream;
using Wirepack::WriteStream;
using WirepackTest::hex;
using WirepackTest::written;

namespace {

// A record that reads and writes itself, the way formats declare their elements.
struct Part
{
    qint32 number = 0;
    QString name;
    InstrumentId instrument;

    bool read(ReadStream& stream)
    {
        bool ok = false;
        number = stream.read<qint32>(&ok);
        // The order is that of write(), and the first failure stops the chain, so the fields
        // behind it keep their old values.
        return ok && stream.readString(name, 100) && stream.readStrId(instrument);
    }
    // Any change of order or type here has to be made in read() too, as nothing in the bytes marks
    // the fields.
    void write(WriteStream& stream) const
    {
        stream.write<qint32>(number);
        stream.writeString(name);
        stream.writeStrId(instrument);
    }
    bool operator==(const Part& other) const = default;
};

// The middle record has an empty name and identifier, so it is just three words: its number and
// two zero lengths.
const std::vector<Part> parts = {
    {1, QStringLiteral("Solo"), InstrumentId("violin")},
    {2, QString(), InstrumentId()},
    {3, QStringLiteral("Begleitung"), InstrumentId("piano")},
};

template <class T>
std::vector<T> roundTrip(const std::vector<T>& values)
{
    const QByteArray bytes = written([&](WriteStream& s) { s.writeVector(values); });
    ReadStream stream(bytes);
    std::vector<T> back;
    EXPECT_TRUE(stream.readVector(back));
    // Reading back equal values is not enough; the reader also has to consume every byte of the
    // vector.
    EXPECT_TRUE(stream.atEnd());
    return back;
}

} // namespace

TEST(Vector, ValuesAreACountAndTheirItems)
{
    EXPECT_EQ(written([](WriteStream& s) {
        s.writeVector(std::vector<qint32>{1, -1});
    }),
        hex("02000000 01000000 ffffffff"));
    // Small values are not packed together: each quint8 takes a word of its own, so two of them
    // give 8 bytes behind the count.
    EXPECT_EQ(written([](WriteStream& s) {
        s.writeVector(std::vector<quint8>{1, 2});
    }),
        hex("02000000 01000000 02000000"));
    EXPECT_EQ(written([](WriteStream& s) { s.writeVector(std::vector<double>{}); }), hex("00000000"));

    EXPECT_EQ(roundTrip(std::vector<qint32>{5, -7, 1 << 30}), (std::vector<qint32>{5, -7, 1 << 30}));
    EXPECT_EQ(roundTrip(std::vector<double>{0.5, -1e300}), (std::vector<double>{0.5, -1e300}));
    EXPECT_EQ(roundTrip(std::vector<qint16>{-2, 3}), (std::vector<qint16>{-2, 3}));
    // std::vector<bool> hands out proxies and has no contiguous bool elements, so it cannot be
    // filled through a pointer or a bool reference.
    EXPECT_EQ(roundTrip(std::vector<bool>{true, false, true}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(roundTrip(std::vector<float>{}), std::vector<float>{});
}

TEST(Vector, EveryWayOfPassingTheElementGivesTheSameBytes)
{
    const QByteArray own = written([](WriteStream& s) { s.writeVector(parts); });
    const QByteArray member = written([](WriteStream& s) { s.writeVector(parts, &Part::write); });
    const QByteArray lambda = written([](WriteStream& s) {
        s.writeVector(parts, [](const Part& part, WriteStream& stream) { part.write(stream); });
    });
    EXPECT_EQ(member, own);
    EXPECT_EQ(lambda, own);

    std::vector<Part> byOwn, byMember, byLambda;
    // Three streams over the same bytes, each with its own position, so the ways of reading do not
    // affect one another.
    ReadStream first(own), second(own), third(own);
    EXPECT_TRUE(first.readVector(byOwn));
    EXPECT_TRUE(second.readVector(byMember, &Part::read));
    EXPECT_TRUE(third.readVector(byLambda, [](Part& part, ReadStream& stream) { return part.read(stream); }));
    EXPECT_EQ(byOwn, parts);
    EXPECT_EQ(byMember, parts);
    EXPECT_EQ(byLambda, parts);
    EXPECT_TRUE(first.atEnd());

    // Values through a reader of their own: the stream form is the caller's.
    const std::vector<qint32> widened = {1, 2};
    // Each qint16 is padded to a word, so for small positive values the bytes equal those of
    // qint32.
    const QByteArray shorts = written([&](WriteStream& s) {
        s.writeVector(widened, [](qint32 value, WriteStream& stream) { stream.write<qint16>(qint16(value)); });
    });
    EXPECT_EQ(shorts, hex("02000000 01000000 02000000"));
}

TEST(Vector, CountMustFitInTheWordsLeft)
{
    TraceCapture capture;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool ok;
        const char* trace;
    };
    // Each array holds the count and then two words, or one in the last case. The count is taken
    // as unsigned, so ffffffff is reported as 4294967295 rather than -1.
    const Case cases[] = {
        {"count equal to the words left", hex("02000000 01000000 02000000"), true, nullptr},
        {"one more", hex("03000000 01000000 02000000"), false,
            "ReadStream::readVector # 3 items, and there is room for 2"},
        {"negative", hex("ffffffff 01000000"), false,
            "ReadStream::readVector # 4294967295 items, and there is room for 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        for (bool packed : {true, false}) {
            ReadStream stream(c.bytes);
            // Four old values, so that both a resize and an overwrite by the refused read would be
            // seen.
            std::vector<qint32> v{9, 9, 9, 9};
            const bool ok = packed ? stream.readVector(v) : stream.readVector(v, [](qint32& value, ReadStream& s) {
                bool read = false;
                value = s.read<qint32>(&read);
                return read;
            });
            EXPECT_EQ(ok, c.ok);
            if (c.ok) {
                EXPECT_EQ(v, (std::vector<qint32>{1, 2}));
            } else {
                EXPECT_EQ(v, (std::vector<qint32>{9, 9, 9, 9}));
                // Only the count has been consumed.
                EXPECT_EQ(stream.pos(), 4);
            }
        }
        if (c.trace) {
            // One line from the plain call and one from the call with a lambda.
            EXPECT_EQ(capture.count(Trace::Error, c.trace), 2) << capture.dump().constData();
        }
    }
}

TEST(Vector, FailingElementEndsTheReadWhereItStopped)
{
    // Two 8-byte values are announced and 12 bytes follow: the count passes, the second value fails.
    const QByteArray bytes = hex("02000000 0700000000000000 08000000");
    ReadStream stream(bytes);
    std::vector<qint64> v{5, 5, 5};
    EXPECT_FALSE(stream.readVector(v));
    // The vector went from 3 elements to the announced 2 before the elements were read, and the
    // failure does not undo that.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 7);
    // The count and the first value take 4 + 8 bytes. The second value needs 8 and finds 4, so the
    // position stays in front of it.
    EXPECT_EQ(stream.pos(), 12);

    // Records: the second one's string is cut short; the third keeps what it held.
    QByteArray records = written([](WriteStream& s) { s.writeVector(parts); });
    // Skips the count, the whole first record and the second one's number: 4 + 24 + 4 = 32, the
    // low byte of the length of the second name.
    const qsizetype secondStringLength = 4 + written([](WriteStream& s) { parts[0].write(s); }).size() + 4;
    records[secondStringLength] = char(101); // longer than the reader allows
    ReadStream recordStream(records);
    // As many records as are announced, so none is newly created and an untouched one can be
    // recognised by its old contents.
    std::vector<Part> back(3, Part{9, QStringLiteral("old"), InstrumentId("flute")});
    EXPECT_FALSE(recordStream.readVector(back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], parts[0]);
    // The number comes before the name, so it had been replaced when the name failed.
    EXPECT_EQ(back[1].number, 2);
    EXPECT_EQ(back[2], (Part{9, QStringLiteral("old"), InstrumentId("flute")}));
}

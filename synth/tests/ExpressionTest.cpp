/*
 * Checks the marks an Expression holds, the edits that remove or swap them, and its byte form.
 * Tables list inputs with their expected answers, and the failure messages name the failing row.
 * The stream tests share two helpers: everyFieldSet builds a filled Expression, and written turns
 * one into bytes for a given version. The layout is twelve 4-byte items at version 3 and eleven
 * before, so 48 and 44 recur as the complete sizes.
 */
#include <Toneforge/Expression.h>

#include <KorvTest/TraceCapture.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

using Toneforge::Expression;
using Voicebook::Technique;

namespace {

// The version is given to the stream, since write takes none itself and has only the stream to
// choose its items by.
QByteArray written(const Expression& expression, int version)
{
    QByteArray array;
    Wirepack::WriteStream stream(array, version);
    expression.write(stream);
    return stream.data();
}

// Every field a different value, so that a swapped item shows.
Expression everyFieldSet()
{
    Expression e;
    e.articulation = 0x1D17B;
    e.technical = 0x1D1AA;
    e.technique = Technique::pizz;
    e.string = Expression::String(4);
    e.harmonic = 3;
    e.slur = Expression::SlurBelow;
    e.slurEnd = Expression::SlurEnds;
    e.tied = 2;
    e.tiedEnd = 1;
    e.trill = 3;
    // Sets line count and type together; the type is the one item that versions before 3 leave
    // out.
    e.setCombiningTremolo(5, Expression::TremoloStop);
    return e;
}

} // namespace

TEST(Expression, MarksAndTheirTests)
{
    Expression e;
    EXPECT_FALSE(e.hasSlurBeginOrContinue());
    EXPECT_FALSE(e.hasTremolo());
    EXPECT_EQ(e.hatCount(), 0);

    struct Case
    {
        std::int32_t articulation;
        bool connected;
        int hats;
    };
    // The values sit at the edges: 0x20000 and 0x20001 are one and two hats and also connected,
    // 0xE4A4 and 0xE4A5 are connected without hats, and the next value, 0xE4A6, is neither.
    const Case articulations[] = {
        {0x20000, true, 1},
        {0x20001, true, 2},
        {0xE4A4, true, 0},
        {0xE4A5, true, 0},
        {0xE4A6, false, 0},
        {0x1D17B, false, 0},
        {0, false, 0},
    };
    for (const Case& c : articulations) {
        e.articulation = c.articulation;
        EXPECT_EQ(e.hasConnectedArticulation(), c.connected) << std::hex << c.articulation;
        EXPECT_EQ(e.hatCount(), c.hats) << std::hex << c.articulation;
    }

    struct SlurCase
    {
        Expression::SlurBegin slur;
        bool begin, beginOrContinue, isContinue;
    };
    // Both sides count as a begin. SlurContinue does not, so it answers true only to the two tests
    // that accept a continuation.
    const SlurCase slurs[] = {
        {Expression::NoSlur, false, false, false},
        {Expression::SlurAbove, true, true, false},
        {Expression::SlurBelow, true, true, false},
        {Expression::SlurContinue, false, true, true},
    };
    for (const SlurCase& c : slurs) {
        e.slur = c.slur;
        EXPECT_EQ(e.hasSlurBegin(), c.begin) << int(c.slur);
        EXPECT_EQ(e.hasSlurBeginOrContinue(), c.beginOrContinue) << int(c.slur);
        EXPECT_EQ(e.hasSlurContinue(), c.isContinue) << int(c.slur);
    }

    // trill works as two bits, 1 for the mark and 2 for the wavy continuation, so 2 has the line
    // without the mark.
    e.trill = 2;
    EXPECT_FALSE(e.hasTrillMark());
    EXPECT_TRUE(e.hasTrillWavyContinue());
    e.tied = 2;
    EXPECT_TRUE(e.hasTiedBegin());
    e.setCombiningTremolo(3, Expression::TremoloStart);
    EXPECT_TRUE(e.hasTremolo());
    EXPECT_EQ(e.tremoloLines(), 3);
    EXPECT_EQ(e.tremoloType, Expression::TremoloStart);
}

TEST(Expression, RemovingAndSwappingMarks)
{
    struct Case
    {
        std::uint8_t before;
        std::uint8_t afterRemoveMark;
        std::uint8_t afterRemoveWavy;
    };
    // Each removal clears its own bit and keeps the other: 3 becomes 2 without the mark and 1
    // without the wavy line. 7 lies outside 0 to 3 and stays as it is in both cases.
    const Case trills[] = {{0, 0, 0}, {1, 0, 1}, {2, 2, 0}, {3, 2, 1}, {7, 7, 7}};
    for (const Case& c : trills) {
        Expression e;
        e.trill = c.before;
        e.removeTrillMark();
        EXPECT_EQ(e.trill, c.afterRemoveMark) << int(c.before);
        // Restored, since the first removal may have changed it.
        e.trill = c.before;
        e.removeTrillWavyContinue();
        EXPECT_EQ(e.trill, c.afterRemoveWavy) << int(c.before);
    }

    struct SlurCase
    {
        Expression::SlurBegin before;
        bool swapped;
        Expression::SlurBegin afterSwap;
        Expression::SlurBegin afterRemove;
    };
    // swapSlurSide reports whether it changed something. NoSlur and SlurContinue have no side, so
    // they give false, and removeSlurBegin leaves a continuation alone.
    const SlurCase slurs[] = {
        {Expression::NoSlur, false, Expression::NoSlur, Expression::NoSlur},
        {Expression::SlurAbove, true, Expression::SlurBelow, Expression::NoSlur},
        {Expression::SlurBelow, true, Expression::SlurAbove, Expression::NoSlur},
        {Expression::SlurContinue, false, Expression::SlurContinue, Expression::SlurContinue},
    };
    for (const SlurCase& c : slurs) {
        Expression e;
        e.slur = c.before;
        EXPECT_EQ(e.swapSlurSide(), c.swapped) << int(c.before);
        EXPECT_EQ(e.slur, c.afterSwap) << int(c.before);
        e.slur = c.before;
        e.removeSlurBegin();
        EXPECT_EQ(e.slur, c.afterRemove) << int(c.before);
    }

    Expression e;
    e.tied = 2;
    e.removeTiedBegin();
    EXPECT_EQ(e.tied, 0);
    e.setCombiningTremolo(0x105, Expression::TremoloSingle); // one byte keeps the low bits
    EXPECT_EQ(e.tremoloLines(), 5);
}

TEST(Expression, DefaultStreamFormIsAllZeroItems)
{
    EXPECT_EQ(written(Expression(), 3), QByteArray(48, '\0'));
    EXPECT_EQ(written(Expression(), 2), QByteArray(44, '\0'));
    // Version 1 has the same eleven-item form as version 2.
    EXPECT_EQ(written(Expression(), 1), QByteArray(44, '\0'));
}

TEST(Expression, StreamFormPutsTechnicalFirstAndPadsEveryByte)
{
    // clang-format off
    const unsigned char expected[] = {
        0xAA, 0xD1, 0x01, 0x00, // technical
        0x7B, 0xD1, 0x01, 0x00, // articulation
        0x01, 0, 0, 0,          // technique
        0x03, 0, 0, 0,          // harmonic
        0x04, 0, 0, 0,          // string
        0x02, 0, 0, 0,          // slur
        0x01, 0, 0, 0,          // slur end
        0x02, 0, 0, 0,          // tied
        0x01, 0, 0, 0,          // tie end
        0x03, 0, 0, 0,          // trill
        0x05, 0, 0, 0,          // tremolo lines
        0x03, 0, 0, 0,          // tremolo type, version 3 on
    };
    // clang-format on
    const QByteArray bytes(reinterpret_cast<const char*>(expected), sizeof(expected));
    EXPECT_EQ(written(everyFieldSet(), 3), bytes);
    // Version 2 is the same bytes cut before the last item.
    EXPECT_EQ(written(everyFieldSet(), 2), bytes.left(44));

    Expression hats;
    hats.articulation = Expression::OneHat;
    hats.technical = 7;
    // Items are little-endian: technical 7 gives 07 00 00 00, then OneHat, 0x20000, gives 00 00 02
    // 00.
    EXPECT_EQ(written(hats, 3).left(8), QByteArray::fromHex("0700000000000200"));
}

TEST(Expression, ReadsBackWhatItWrote)
{
    const QByteArray bytes = written(everyFieldSet(), 3);
    Wirepack::ReadStream stream(bytes);
    stream.setApplicationDataVersion(3);
    Expression read;
    EXPECT_TRUE(read.read(stream));
    EXPECT_EQ(read, everyFieldSet());
    // Nothing may be left over, or data following in the same stream would be read from the wrong
    // place.
    EXPECT_TRUE(stream.atEnd());
}

TEST(Expression, ReadAtVersionTwoSkipsTheTremoloType)
{
    const QByteArray bytes = written(everyFieldSet(), 3);
    Wirepack::ReadStream stream(bytes);
    // The bytes hold version 3 data, but the reader is told 2 and must stop before the last four.
    stream.setApplicationDataVersion(2);
    Expression read;
    // Preset to show that read clears the type when the version has none, and does not just leave
    // it.
    read.tremoloType = Expression::TremoloStart;
    EXPECT_TRUE(read.read(stream));
    EXPECT_EQ(stream.pos(), 44);

    Expression expected = everyFieldSet();
    expected.tremoloType = Expression::NoTremolo;
    EXPECT_EQ(read, expected);
}

TEST(Expression, ShortStreamFailsAndZeroesWhatIsMissing)
{
    // Must exist before the read, to catch the error it traces.
    KorvTest::TraceCapture capture;
    const QByteArray bytes = written(everyFieldSet(), 3);
    Wirepack::ReadStream stream(bytes, 8); // ends after the articulation
    stream.setApplicationDataVersion(3);
    // The two items that will arrive start at zero and the other ten start filled. The result thus
    // proves both that the eight bytes were read and that the missing items were overwritten with
    // zero.
    Expression read = everyFieldSet();
    read.technical = 0;
    read.articulation = 0;

    EXPECT_FALSE(read.read(stream));
    Expression expected;
    expected.technical = 0x1D1AA;
    expected.articulation = 0x1D17B;
    EXPECT_EQ(read, expected);
    EXPECT_GE(capture.countAtLeast(Basalt::Trace::Error), 1);
}

TEST(Expression, EveryIncompleteStreamFails)
{
    const QByteArray bytes = written(everyFieldSet(), 3);
    for (int version : {2, 3}) {
        const int full = version >= 3 ? 48 : 44;
        // Goes through each length, including those that end inside an item; only the last, size
        // == full, may succeed. At version 2 that is 44 bytes, though the array holds 48.
        for (int size = 0; size <= full; ++size) {
            Wirepack::ReadStream stream(bytes, size);
            stream.setApplicationDataVersion(version);
            Expression read;
            EXPECT_EQ(read.read(stream), size == full) << "version " << version << ", " << size << " bytes";
        }
    }
}

/*
 * Pins down the byte form of song times, time signatures, time structures and note visuals, and
 * what a read leaves behind when the bytes are damaged or cut short. A value is written to a byte
 * array, compared with fixed bytes or patched at a known offset, and then read into another
 * object. The offsets rest on the record layout, so a change to the written form has to be carried
 * into the offset arithmetic as well as into the expected hex. For time structures the beat list
 * is checked too, since the read builds it from the elements it accepted.
 */
#include <Scorebase/NoteVisual.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeSignature.h>

#include <KorvTest/TraceCapture.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Scorebase::NoteVisual;
using Scorebase::SongTime;
using Scorebase::SongTimeStructure;
using Scorebase::TimeSignature;
using Wirepack::ReadStream;
using Wirepack::WriteStream;
using Section = SongTimeStructure::SectionTempo;
using Fermata = SongTimeStructure::Fermata;

namespace {

// Needs nothing from the type but a const write(WriteStream&), so times, signatures, structures
// and visuals all go through it.
template <class T>
QByteArray bytesOf(const T& value)
{
    QByteArray array;
    WriteStream stream(array);
    value.write(stream);
    return stream.data();
}

// Overwrites in place, so the record keeps its length and later offsets stay valid. The offset is
// not checked: offset plus sizeof(T) must lie within the array. Callers name T explicitly because
// it sets the number of bytes replaced, four for an int32_t and two for a uint16_t. The non-const
// data() detaches a shared QByteArray, so patching a copy leaves the good record alone.
template <class T>
void patch(QByteArray& bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Offsets inside a record of one bar: the section records start at 16 and take 24 bytes each, the
// fermata records follow them.
constexpr int firstSection = 16 + 12;
// The 20 is five words of four bytes: magic, version and the counts of bars, sections and
// fermatas. The 12 is the single bar. With one section the first fermata starts at 56, just behind
// the fermata count at 52.
int fermataAt(int sections)
{
    return 20 + 12 + 24 * sections;
}

// The bar comes last because creating it builds the beat list from the tempo and fermata already
// there. The fermata halves 120 from sixteenth 8 on, so entry 8 plays at 60 while entry 14, behind
// its end, plays at 120.
SongTimeStructure oneBarWithFermata()
{
    SongTimeStructure structure;
    structure.setFixedTempo(120.0f);
    structure.appendFermata(Fermata(SongTime(0, 8.0f), SongTime(0, 12.0f), 0.5f));
    structure.create44TimeSignature(1);
    return structure;
}

} // namespace

TEST(SongTimeStream, EightBytesAndReadChecksTheValues)
{
    // The bar comes first as a 32-bit integer, then the float, both with the low byte first: 6.0
    // has the bits 40c00000 and appears as 0000c040.
    EXPECT_EQ(bytesOf(SongTime(2, 6.0f)).toHex(), "020000000000c040");
    EXPECT_EQ(bytesOf(TimeSignature(6, 8)).toHex(), "0600000008000000");

    struct Case
    {
        int32_t bar;
        float sixteenth;
        bool result;
    };
    // The upper bound is inclusive: maxBar is read and maxBar + 1 is not. NaN needs its own case
    // because a plain "less than zero" comparison is false for it and would let it through.
    const Case cases[] = {{3, 2.5f, true}, {0, 0.0f, true}, {-1, 0.0f, false}, {1, -0.5f, false},
        {1, std::numeric_limits<float>::quiet_NaN(), false}, {SongTime::maxBar, 0.0f, true},
        {SongTime::maxBar + 1, 0.0f, false}, {std::numeric_limits<int32_t>::max(), 0.0f, false}};
    for (const Case& c : cases) {
        // Constructing and writing do not check the values, which is how the bad ones get into the
        // bytes; the refusal happens in read.
        const QByteArray bytes = bytesOf(SongTime(c.bar, c.sixteenth));
        ReadStream stream(bytes);
        SongTime t;
        EXPECT_EQ(t.read(stream), c.result) << c.bar << " " << c.sixteenth;
        EXPECT_EQ(t.bar, c.bar); // what was read is kept either way
    }
}

TEST(SongTimeStream, TimeSignatureRefusesWhatNoScoreHolds)
{
    struct Case
    {
        int beats;
        int beatType;
        bool result;
    };
    // These sit on the edges: 99 beats pass and 100 do not, beat type 64 passes and 65 does not.
    // Beat type 0 is accepted, so code that divides by the beat type has to handle it.
    const Case cases[] = {{32, 0, true}, {33, 4, true}, {4, 64, true}, {99, 1, true}, {100, 4, false}, {4, 65, false},
        {-1, 4, false}, {4, -8, false}};
    for (const Case& c : cases) {
        const QByteArray bytes = bytesOf(TimeSignature(c.beats, c.beatType));
        ReadStream stream(bytes);
        TimeSignature signature;
        EXPECT_EQ(signature.read(stream), c.result) << c.beats << "/" << c.beatType;
        // As with SongTime, a refused signature still holds the values read, so a caller has to
        // look at the result and not at the object.
        EXPECT_EQ(signature, TimeSignature(c.beats, c.beatType));
    }
}

TEST(TimeStructureStream, OneBarRecordIsFiftySixBytes)
{
    SongTimeStructure structure;
    structure.setFixedTempo(100.0f);
    structure.create44TimeSignature(1);
    // Fourteen words: magic, version 1, bar count 1, the bar with beats 4, beat type 4 and a third
    // word, section count 1, the section, and fermata count 0. The section is bar 0, position 0,
    // beat unit 3, tempo 100 (bits 42c80000), type 0 and resume flag 0. The offsets used for
    // patching come from this order.
    EXPECT_EQ(bytesOf(structure).toHex(' '),
        "53 6f 54 53 01 00 00 00 01 00 00 00 04 00 00 00 04 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
        "03 00 00 00 00 00 c8 42 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(TimeStructureStream, EmptyStructureReadsBackWithTheDefaultTempo)
{
    const QByteArray bytes = bytesOf(SongTimeStructure());
    EXPECT_EQ(bytes.size(), 20);
    ReadStream stream(bytes);
    SongTimeStructure structure;
    // The target starts with three bars, so a read that only added to what is there would not end
    // at zero bars.
    structure.create44TimeSignature(3);
    ASSERT_TRUE(structure.read(stream));
    EXPECT_EQ(structure.measureCount(), 0u);
    // The 20 bytes are the header and three zero counts, so the record has no section; the one at
    // 100 is supplied during the read.
    ASSERT_EQ(structure.sectionTempoCount(), 1u);
    EXPECT_EQ(structure.sectionTempo(0).value, 100.0f);
}

TEST(TimeStructureStream, RoundTripKeepsContentAndBeatList)
{
    SongTimeStructure structure;
    structure.setTimeSignatures({TimeSignature(4, 4), TimeSignature(6, 8), TimeSignature(3, 4), TimeSignature(4, 4)});
    Section dotted(SongTime(0, 0.0f), 60.0f);
    dotted.beatUnit = Scorebase::BeatUnitDottedQuarter;
    structure.addTempo(dotted);
    structure.addTempo(Section(SongTime(1, 4.0f), SongTimeStructure::TempoAccelerando, false));
    structure.addTempo(Section(SongTime(2, 0.0f), SongTimeStructure::TempoConstant, true));
    structure.appendFermata(Fermata(SongTime(3, 4.0f), SongTime(3, 8.0f), 0.25f));
    // Adding a section does not bring the beat list up to date, so it is rebuilt before the
    // comparison below. The structure read from the stream needs no such call.
    ASSERT_TRUE(structure.rebuildBeatList());

    const QByteArray bytes = bytesOf(structure);
    // 20 bytes of header and counts, 48 for four bars, 72 for three sections and 20 for the
    // fermata make 160.
    EXPECT_EQ(bytes.size(), 20 + 12 * 4 + 24 * 3 + 20);
    // The resuming section is stored with its flag and the tempo it borrowed.
    const int resuming = 16 + 12 * 4 + 24 * 2;
    // The first word is 60 as a float (bits 42700000), the tempo of the opening section. Then come
    // type 0 for a constant tempo and 1 for the flag.
    EXPECT_EQ(bytes.mid(resuming + 12, 12).toHex(),
        "0000704200000000"
        "01000000");

    ReadStream stream(bytes);
    SongTimeStructure back;
    ASSERT_TRUE(back.read(stream));
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(back, structure);
    EXPECT_TRUE(back.sectionTempo(2).resumesTempo);
    ASSERT_EQ(back.sixteenthCount(), structure.sixteenthCount());
    // The bars give 16 + 12 + 12 + 16 = 56 entries. The comparison is exact, without a tolerance,
    // so the list built by read has to match the one from rebuildBeatList bit for bit.
    for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
        EXPECT_EQ(back.quartersPerMinute(k), structure.quartersPerMinute(k)) << k;
        const SongTime t = structure.sixteenthToSongTime(double(k));
        EXPECT_EQ(back.songTimeToSeconds(t), structure.songTimeToSeconds(t)) << k;
    }
}

TEST(TimeStructureStream, BadHeaderEmptiesTheStructure)
{
    struct Case
    {
        QByteArray bytes;
        const char* trace;
    };
    QByteArray wrongVersion = bytesOf(oneBarWithFermata());
    patch<int32_t>(wrongVersion, 4, 2);
    // The first case has the magic bytes in reverse order, which is why its trace shows 536f5453.
    // The empty stream reads as magic 0, and the last case has the right magic but nothing behind
    // it, so its version reads as 0: reading past the end yields zeros.
    const Case cases[] = {
        {QByteArray::fromHex("53546f5301000000"), "SongTimeStructure::D::read # Invalid magic header 536f5453"},
        {QByteArray(), "SongTimeStructure::D::read # Invalid magic header 0"},
        {wrongVersion, "SongTimeStructure::D::read # Invalid version 2"},
        {QByteArray::fromHex("536f5453"), "SongTimeStructure::D::read # Invalid version 0"},
    };
    for (const Case& c : cases) {
        // Starts with content, so that the comparison with an empty structure shows the read
        // cleared it and did not merely leave it alone.
        SongTimeStructure structure = oneBarWithFermata();
        TraceCapture capture;
        ReadStream stream(c.bytes);
        EXPECT_FALSE(structure.read(stream));
        EXPECT_TRUE(capture.contains(Trace::Error, c.trace)) << capture.dump().constData();
        EXPECT_EQ(structure, SongTimeStructure());
        EXPECT_EQ(structure.sixteenthCount(), 0u);
    }
}

TEST(TimeStructureStream, RefusedElementsFailTheRead)
{
    const QByteArray good = bytesOf(oneBarWithFermata());
    struct Case
    {
        const char* what;
        int offset;
        int32_t value; // a float goes in as its bits
        // Left null where only the failure matters; the trace text is then not checked.
        const char* trace = nullptr;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, 4);
    const auto floatBits = [](float f) {
        int32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return bits;
    };
    // Within a section the bar, position, beat unit, tempo and type lie at 0, 4, 8, 12 and 16;
    // within a fermata the begin, end and factor lie at 0, 8 and 16. Traces print positions in
    // quarters, so the fermata's sixteenths 8 and 12 appear as 2.000 and 3.000.
    const Case cases[] = {
        {"beat type 65", 16, 65},
        {"negative beats", 12, -4},
        {"section in a negative bar", firstSection, -1},
        {"section at a negative position", firstSection + 4, floatBits(-1.0f)},
        {"section beyond the last bar", firstSection, SongTime::maxBar + 1,
            "SongTimeStructure::SectionTempo::read # Invalid time 16777217:0.000"},
        {"section at the largest bar", firstSection, std::numeric_limits<int32_t>::max(),
            "SongTimeStructure::SectionTempo::read # Invalid time 2147483647:0.000"},
        {"beat unit 0", firstSection + 8, 0},
        {"beat unit 7", firstSection + 8, 7},
        {"tempo 0", firstSection + 12, floatBits(0.0f)},
        {"negative tempo", firstSection + 12, floatBits(-120.0f)},
        {"tempo not a number", firstSection + 12, nanBits},
        {"tempo type 3", firstSection + 16, 3},
        {"fermata ending at a negative position", fermataAt(1) + 12, floatBits(-2.0f)},
        {"fermata beginning beyond the last bar", fermataAt(1), SongTime::maxBar + 1,
            "SongTimeStructure::Fermata::read # Invalid begin 16777217:2.000"},
        {"fermata ending at the largest bar", fermataAt(1) + 8, std::numeric_limits<int32_t>::max(),
            "SongTimeStructure::Fermata::read # Invalid end 2147483647:3.000"},
        {"fermata factor 0", fermataAt(1) + 16, floatBits(0.0f)},
        {"fermata factor not a number", fermataAt(1) + 16, nanBits},
        {"fermata factor infinite", fermataAt(1) + 16, floatBits(std::numeric_limits<float>::infinity())},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        patch<int32_t>(bytes, c.offset, c.value);
        ReadStream stream(bytes);
        SongTimeStructure structure;
        TraceCapture capture;
        EXPECT_FALSE(structure.read(stream)) << c.what;
        if (c.trace) {
            EXPECT_TRUE(capture.contains(Trace::Error, c.trace)) << c.what << "\n" << capture.dump().constData();
        }
        // What was refused never reaches the beat list: the refused element keeps its default, so
        // the bar stays 4/4 and every tempo is one of the record's or the default.
        EXPECT_EQ(structure.sixteenthCount(), 16u) << c.what;
        for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
            const float tempo = structure.quartersPerMinute(k);
            // 120 is the record's tempo, 60 is that tempo under the fermata factor 0.5, and 100 is
            // the default. A fermata applied over the default would give 50 and fail here.
            EXPECT_TRUE(tempo == 60.0f || tempo == 100.0f || tempo == 120.0f) << c.what << " " << k << " " << tempo;
        }
    }

    // A bar without a beat type is read, and its bar has no sixteenths rather than dividing by zero.
    QByteArray noBeatType = good;
    patch<int32_t>(noBeatType, 16, 0);
    ReadStream stream(noBeatType);
    SongTimeStructure structure;
    EXPECT_TRUE(structure.read(stream));
    EXPECT_EQ(structure.sixteenthCount(), 0u);
    EXPECT_EQ(structure.songDurationSeconds(), 0.0);
}

TEST(TimeStructureStream, SectionsOutOfTimeOrderFailTheRead)
{
    // Three sections as the writer stores them, in time order; each case moves one bar number.
    SongTimeStructure original;
    original.create44TimeSignature(4);
    // Takes the place of the default section that creating the bars put at 0:0, so the record
    // holds three sections and not four.
    original.addTempo(Section(SongTime(0, 0.0f), 60.0f));
    original.addTempo(Section(SongTime(2, 0.0f), 120.0f));
    original.addTempo(Section(SongTime(3, 0.0f), 90.0f));
    const QByteArray good = bytesOf(original);
    const int sectionsAt = 16 + 12 * 4;
    struct Case
    {
        const char* what;
        int section;
        int32_t bar;
        const char* trace;
        std::vector<float> kept;
    };
    // Only the bar numbers move; each tempo stays in its record. In the second case both sections
    // start at 0:0, so an equal start is refused just like an earlier one.
    const Case cases[] = {
        {"first two swapped", 0, 2, "Tempo section 1 at 0:0.000 does not start after the one at 2:0.000", {60.0f}},
        {"second before the first", 1, 0, "Tempo section 1 at 0:0.000 does not start after the one at 0:0.000",
            {60.0f}},
        {"last before the second", 2, 1, "Tempo section 2 at 1:0.000 does not start after the one at 2:0.000",
            {60.0f, 120.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = good;
        patch<int32_t>(bytes, sectionsAt + 24 * c.section, c.bar);
        if (c.section == 0) // the swap: the second section moves to the front
            patch<int32_t>(bytes, sectionsAt + 24, 0);
        ReadStream stream(bytes);
        SongTimeStructure structure;
        TraceCapture capture;
        EXPECT_FALSE(structure.read(stream));
        EXPECT_TRUE(capture.contains(Trace::Error, c.trace)) << capture.dump().constData();
        // The sections read before the refused one stay, in order, and the beat list plays them.
        ASSERT_EQ(structure.sectionTempoCount(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(structure.sectionTempo(i).value, c.kept[i]) << i;
        // Entry 48 is the start of bar 3. In the last case the intact record would play 90 there;
        // 120 shows that the refused section has no effect.
        EXPECT_EQ(structure.quartersPerMinute(size_t(16 * 3)), c.kept.back());
    }
}

TEST(TimeStructureStream, ShortStreamKeepsWhatWasReadBeforeIt)
{
    SongTimeStructure original = oneBarWithFermata();
    original.appendFermata(Fermata(SongTime(0, 14.0f), SongTime(0, 16.0f), 0.25f));
    const QByteArray bytes = bytesOf(original);
    // The record has 96 bytes and the second fermata fills 76 to 95, so the cuts at 92, 88, 84 and
    // 80 each remove one more word of it and leave the first one whole.
    for (int cut = int(bytes.size()) - 4; cut > fermataAt(1) + 20; cut -= 4) {
        ReadStream stream(bytes, cut);
        SongTimeStructure structure;
        EXPECT_FALSE(structure.read(stream)) << cut;
        ASSERT_EQ(structure.fermataCount(), 2u);
        // The first fermata is whole and in the beat list; the cut one holds nothing.
        EXPECT_EQ(structure.quartersPerMinute(size_t(8)), 60.0f) << cut;
        // Had the cut fermata been applied with its factor 0.25, this entry would play at 30.
        EXPECT_EQ(structure.quartersPerMinute(size_t(14)), 120.0f) << cut;
    }
}

TEST(TimeStructureStream, CountBeyondTheStreamIsRefused)
{
    QByteArray bytes = bytesOf(oneBarWithFermata());
    // Offset 8 is the bar count. The whole record has 76 bytes, so the count is refused against
    // what is left in the stream, and the structure ends without bars.
    patch<int32_t>(bytes, 8, 1000000);
    ReadStream stream(bytes);
    SongTimeStructure structure;
    TraceCapture capture;
    EXPECT_FALSE(structure.read(stream));
    EXPECT_TRUE(capture.contains(Trace::Error, "ReadStream::readVector # 1000000 items, and there is room for"));
    EXPECT_EQ(structure.measureCount(), 0u);
}

TEST(NoteVisualStream, DefaultVisualIsOneHundredBytes)
{
    const QByteArray bytes = bytesOf(NoteVisual());
    // Version 1 comes first. The fingering count lies at 60 and is 0 here; each fingering would
    // put 12 bytes in at 64 and push the rest back.
    EXPECT_EQ(bytes,
        QByteArray::fromHex("01000000") + QByteArray(60, '\0') + QByteArray::fromHex("ffff0000ffff0000")
            + QByteArray(28, '\0'));
}

TEST(NoteVisualStream, RoundTripKeepsWhatTheFormHolds)
{
    NoteVisual visual;
    visual.staff = 1;
    visual.hasChordNotes = true;
    visual.chordBaseId = 0x0123456789ABCDEFull;
    visual.stem = NoteVisual::StemDown;
    visual.accidental = NoteVisual::AccidentalFlat;
    visual.alter = -1;
    visual.slurBeginNumber = 2;
    visual.slurEndNumber = 1;
    visual.addBeamBegin(0);
    visual.addBeamEnd(1);
    visual.beamContinue = 0x80;
    visual.addTupletInfo(NoteVisual::TupletStart);
    visual.tupletActualNotes = 3;
    visual.addFingering(2, NoteVisual::PlacementBelow, 0xFFFF0000u);
    visual.addFingering(4, NoteVisual::PlacementAbove, 0);
    visual.addString(3);
    visual.addMusicalCharacterAbove(Scorebase::CharFermata);
    visual.dotted = true;
    visual.grace = true;
    // Not in the form: these keep what the visual read into held.
    visual.shape = NoteVisual::ShapeQuarter;
    visual.take = 2;
    visual.printObject = false;

    const QByteArray bytes = bytesOf(visual);
    EXPECT_EQ(bytes.size(), 100 + 2 * 12);
    ReadStream stream(bytes);
    NoteVisual back;
    // Three fingerings in the target against two in the stream: slots left over from before would
    // show in the count.
    back.addFingering(1, NoteVisual::PlacementAbove, 0);
    back.addFingering(1, NoteVisual::PlacementAbove, 0);
    back.addFingering(1, NoteVisual::PlacementAbove, 0);
    ASSERT_TRUE(back.read(stream));
    EXPECT_TRUE(stream.atEnd());
    // Writing the result again compares all stored fields at once, including those without a check
    // of their own below.
    EXPECT_EQ(bytesOf(back), bytes);
    EXPECT_EQ(back.fingeringCount(), 2); // the slots are cleared before reading
    EXPECT_EQ(back.fingerings[0].colour, 0xFFFF0000u);
    EXPECT_EQ(back.chordBaseId, 0x0123456789ABCDEFull);
    EXPECT_EQ(back.shape, NoteVisual::ShapeNone);
    EXPECT_EQ(back.take, 0);
    EXPECT_TRUE(back.printObject);
}

TEST(NoteVisualStream, ReadFailsOnlyWithoutAVersion)
{
    // The empty stream and the zeroed first word both read as version 0. The read gives up before
    // it touches a field, so staff keeps its 5.
    for (const QByteArray& bytes : {QByteArray(), QByteArray::fromHex("00000000") + bytesOf(NoteVisual()).mid(4)}) {
        NoteVisual visual;
        visual.staff = 5;
        ReadStream stream(bytes);
        EXPECT_FALSE(visual.read(stream));
        EXPECT_EQ(visual.staff, 5);
    }

    // A stream that ends early leaves zeros; a fingering count above five reads five.
    QByteArray many = bytesOf(NoteVisual());
    patch<uint16_t>(many, 60, 9);
    // The nine inserted entries are identical, so their order does not matter. Five are read,
    // which takes the stream to 64 + 60 = 124, where the sixth begins with the word 1.
    for (int i = 0; i < 9; ++i)
        many.insert(64,
            QByteArray::fromHex("01000000"
                                "01000000"
                                "00000000"));
    NoteVisual visual;
    ReadStream stream(many);
    EXPECT_TRUE(visual.read(stream));
    EXPECT_EQ(visual.fingeringCount(), 5);
    EXPECT_EQ(visual.strings[0], 1); // the strings are read where the sixth fingering begins

    NoteVisual shortRead;
    shortRead.staff = 5;
    // Version 2 is accepted here, while a time structure refuses it. With nothing behind the
    // version, the fields are overwritten with zeros and do not keep their earlier values.
    const QByteArray version2 = QByteArray::fromHex("02000000");
    ReadStream shortStream(version2);
    EXPECT_TRUE(shortRead.read(shortStream));
    EXPECT_EQ(shortRead.staff, 0);
    EXPECT_EQ(shortRead.strings[0], 0);
}

/*
 * Pins the values that the event classes of a score track must return: the key a note sounds, the
 * room a symbol needs on either side, the characters chosen for meters and tempo marks, and the
 * rules for staff and equality. Many tests loop over a table of cases, so a new case is usually
 * one more row. Events are mostly built on their own; only the lookup of notes by time puts them
 * on a track. Where a call is expected to complain, a TraceCapture has to be alive before that
 * call, and its scope decides which messages are counted.
 */
#include <Scorebase/HorizontalVisualSequenceEvent.h>
#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/VolumeSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>
#include <Voicebook/Instruments.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::Expression;
using Toneforge::NoteNumber;
using Voicebook::Instruments;

// The sounding key is the open string plus the interval of the harmonic, and the written key
// stands when no string is given or the instrument has none. Harmonic n is partial n + 1: violin
// string 2 is 69 and its harmonic 1 an octave higher, 81; viola string 4 is 48 and harmonic 2 adds
// 19 for 67; cello string 1 is 57 and harmonic 4 adds 28 for 85.
TEST(NoteSequenceEvent, SoundingKeyOfStringsAndHarmonics)
{
    struct Case
    {
        const Voicebook::InstrumentId& instrument;
        // Counted from 1 at the highest string; 0 means that no string is given.
        int string;
        int harmonic;
        int key;
        const char* error; // nullptr when nothing is traced
    };
    const Voicebook::InstrumentId flute = Instruments::fluteId();
    const Case cases[] = {
        {Instruments::violinId(), 0, 0, 71, nullptr}, // no string: the written B4
        {flute, 0, 0, 71, nullptr},
        {Instruments::violinId(), 2, 0, 69, nullptr},
        {Instruments::violinId(), 2, 1, 81, nullptr},
        {Instruments::violaId(), 4, 2, 67, nullptr},
        {Instruments::celloId(), 1, 4, 85, nullptr},
        {Instruments::violinId(), 5, 0, 0, "Invalid string index: 4"},
        {Instruments::violinId(), 0, 1, 71, nullptr},
        // A flute has no strings: the written B4.
        {flute, 2, 0, 71, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the counts apart, so a row without an error text
        // also shows that nothing at warning level or above was traced for it.
        TraceCapture traces;
        NoteSequenceEvent note(0, NoteNumber(71), 0.5f, NoteVisual(), QChar());
        note.expression().string = Expression::String(c.string);
        note.expression().harmonic = uint8_t(c.harmonic);
        EXPECT_EQ(int(note.playNoteNumber(c.instrument)), c.key) << c.string << " " << c.harmonic;
        EXPECT_EQ(traces.countAtLeast(Trace::Warning), c.error ? 1 : 0);
        // An invalid string does not fall back to the written key: string 5 becomes the zero-based
        // index 4, past the four strings of the violin, and the result is key 0 instead of 71.
        if (c.error) {
            EXPECT_TRUE(traces.contains(Trace::Error, c.error)) << traces.dump().constData();
        }
    }

    TraceCapture traces;
    // Called directly, harmonicsNoteNumber has no written key to fall back on. It traces an error
    // and gives 0 when the harmonic is missing, and does the same when only the string is missing.
    NoteSequenceEvent plain;
    EXPECT_EQ(int(plain.harmonicsNoteNumber(Instruments::violinId())), 0);
    EXPECT_TRUE(traces.contains(Trace::Error, "This note lacks harmonics information"));
    // String 0 less 1 wraps around in unsigned 32-bit arithmetic, hence 4294967295 in the message.
    // The table row with string 0 and harmonic 1 shows that playNoteNumber returns the written key
    // before it gets that far.
    NoteSequenceEvent harmonicOnly;
    harmonicOnly.expression().harmonic = 1;
    EXPECT_EQ(int(harmonicOnly.harmonicsNoteNumber(Instruments::violinId())), 0);
    EXPECT_TRUE(traces.contains(Trace::Error, "Invalid string index: 4294967295"));
}

TEST(NoteSequenceEvent, OpenStringOfEachString)
{
    struct Case
    {
        int string;
        int key;
    };
    // The cello strings 1, 2 and 4 are 57, 50 and 36. Numbers outside 1 to 4, here 0 and 7, give
    // the lowest string, whereas playNoteNumber gives 0 for such a string.
    const Case cases[] = {{1, 57}, {2, 50}, {4, 36}, {0, 36}, {7, 36}};
    for (const Case& c : cases)
        EXPECT_EQ(
            int(NoteSequenceEvent::stringNoteNumber(Instruments::celloId(), Expression::String(c.string))), c.key);

    TraceCapture traces;
    // An instrument that is not supported still gets a key, here 57 like the first cello string.
    // The return value alone does not reveal this; only the warning does.
    EXPECT_EQ(int(NoteSequenceEvent::stringNoteNumber(Instruments::pianoId(), Expression::String(1))), 57);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Unsupported instrument \"piano\""));
}

TEST(NoteSequenceEvent, VelocityIsLimitedOnlyWhenSet)
{
    // The constructor stores the velocity as given, so 1.5 survives, while setVelocity limits it
    // to the range 0 to 1. A caller that needs the limit has to go through the setter.
    NoteSequenceEvent note(0, NoteNumber(60), 1.5f, NoteVisual(), QChar());
    EXPECT_FLOAT_EQ(note.velocity(), 1.5f);
    note.setVelocity(1.5f);
    EXPECT_FLOAT_EQ(note.velocity(), 1.0f);
    note.setVelocity(-2.0f);
    EXPECT_FLOAT_EQ(note.velocity(), 0.0f);
}

// A plain note takes 0.65 on either side and its signs add to that. The sharp adds 1.1 on the
// left, 0.65 to 1.75, and a grace note scales both sides by 1.2, so 1.75 and 1.0 become 2.1 and
// 1.2. The flat and the arpeggio together add 1.6 on the left.
TEST(NoteSequenceEvent, RoomAroundTheNote)
{
    struct Case
    {
        const char* name;
        NoteVisual visual;
        float left;
        float right;
    };
    NoteVisual dottedEighthUp;
    dottedEighthUp.shape = NoteVisual::ShapeEighth;
    dottedEighthUp.stem = NoteVisual::StemUp;
    dottedEighthUp.dotted = true;
    // Each of these visuals builds on the one before, so the difference between neighbouring rows
    // is the room taken by the one property added. A change to dottedEighthUp moves the expected
    // values of all three.
    NoteVisual sharp = dottedEighthUp;
    sharp.accidental = NoteVisual::AccidentalSharp;
    NoteVisual graceSharp = sharp;
    graceSharp.grace = true;
    NoteVisual flaggedDown;
    flaggedDown.shape = NoteVisual::Shape16th;
    flaggedDown.stem = NoteVisual::StemDown;
    // Both copies start from the flag on a downward stem, which takes 0.35 on the left. Beginning
    // a beam or setting a chordBaseId gives that room back, so the left side returns to 0.65.
    NoteVisual beamed = flaggedDown;
    beamed.addBeamBegin(0);
    NoteVisual chordNote = flaggedDown;
    chordNote.chordBaseId = 5;
    NoteVisual flatArpeggio;
    flatArpeggio.accidental = NoteVisual::AccidentalFlat;
    flatArpeggio.arpeggiate = true;
    const Case cases[] = {
        {"plain", NoteVisual(), 0.65f, 0.65f},
        {"dotted eighth up", dottedEighthUp, 0.65f, 1.0f},
        {"with a sharp", sharp, 1.75f, 1.0f},
        {"grace with a sharp", graceSharp, 2.1f, 1.2f},
        {"flag down", flaggedDown, 1.0f, 0.65f},
        {"beamed", beamed, 0.65f, 0.65f},
        {"later chord note", chordNote, 0.65f, 0.65f},
        {"flat and arpeggio", flatArpeggio, 2.25f, 0.65f},
    };
    for (const Case& c : cases) {
        const NoteSequenceEvent note(0, NoteNumber(60), 0.5f, c.visual, QChar());
        EXPECT_FLOAT_EQ(note.visualXRange().left, c.left) << c.name;
        EXPECT_FLOAT_EQ(note.visualXRange().right, c.right) << c.name;
    }
}

TEST(NoteSequenceEvent, NotesAtATimeWithinTheTolerance)
{
    SequenceTrack track;
    const struct
    {
        SongTime begin;
        int key;
    } notes[] = {{SongTime(1, 4.0f), 67}, {SongTime(1, 4.0f), 60}, {SongTime(1, 4.2f), 64}, {SongTime(2, 4.0f), 72}};
    for (const auto& n : notes) {
        auto note = std::make_shared<NoteSequenceEvent>(0, NoteNumber(n.key), 0.5f, NoteVisual(), QChar());
        note->setBeginTime(n.begin);
        track.addSequenceEvent(note);
    }
    track.addSequenceEvent(std::make_shared<RestSequenceEvent>(NoteVisual()));

    // A tolerance of 0 still finds exact matches: the two notes at sixteenth 4.0 of bar 1, but not
    // the one at the same sixteenth of bar 2.
    EXPECT_EQ(NoteSequenceEvent::notesAt(track, false, SongTime(1, 4.0f), 0.0f).size(), 2u);
    // The window runs from 3.95 to 4.25 and takes in 67, 60 and 64. The second argument asks for
    // order by key, so 60 comes first although 67 was added before it.
    const auto sorted = NoteSequenceEvent::notesAt(track, true, SongTime(1, 4.1f), 0.15f);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->noteNumberInt(), 60);
    EXPECT_EQ(sorted[2]->noteNumberInt(), 67);
    EXPECT_TRUE(NoteSequenceEvent::notesAt(track, false, SongTime(1, 20.0f), 0.5f).empty());
}

TEST(KeySignatureSequenceEvent, TransposeAlongTheCircleOfFifths)
{
    struct Case
    {
        int fifths;
        int semitones;
        int result;
    };
    // A semitone is seven steps along the circle, and the sum is reduced modulo 12: 2 up by 7
    // gives 2 + 49 = 51, hence 3, and 0 down by 13 gives -91, hence 5. The two rows with int
    // limits need the reduction before the multiplication or a wider type, since neither the sum
    // nor the product fits an int.
    const Case cases[] = {
        {6, 1, 1}, // F sharp major up a semitone: G major
        {0, 6, 6}, {-3, -1, 2}, // E flat major down a semitone: D major
        {0, 12, 0}, {0, -13, 5}, {2, 7, 3}, {std::numeric_limits<int>::max(), 1, 2},
        {0, std::numeric_limits<int>::min(), 4}, // the lowest int is 4 above a multiple of 12
    };
    for (const Case& c : cases) {
        // The second argument is the key being left. transpose does not move it along, so it must
        // still be 4 afterwards.
        KeySignatureSequenceEvent key(c.fifths, 4);
        key.transpose(c.semitones);
        EXPECT_EQ(key.fifths(), c.result) << c.fifths << " by " << c.semitones;
        EXPECT_EQ(key.precedingFifths(), 4);
    }
}

TEST(KeySignatureSequenceEvent, CancelledSignsTakeRoom)
{
    // Going from three signs to none still draws three cancelling signs, so the room follows what
    // is drawn and not the new key alone. With nothing to draw, the range shrinks to width 0.
    const KeySignatureSequenceEvent cancelling(0, 3);
    EXPECT_EQ(cancelling.totalSignsToRender(), 3);
    EXPECT_FLOAT_EQ(cancelling.visualXRange().left, 0.5f);
    EXPECT_FLOAT_EQ(cancelling.visualXRange().right, 4.65f);
    EXPECT_FLOAT_EQ(KeySignatureSequenceEvent(0, 0).visualXRange().width(), 0.0f);
    // The magnitude of the lowest int is one more than an int can hold, so the count stops at the
    // highest int instead of overflowing.
    EXPECT_EQ(KeySignatureSequenceEvent(std::numeric_limits<int>::min(), 0).totalSignsToRender(),
        std::numeric_limits<int>::max());
}

TEST(TimeSignatureSequenceEvent, DigitsAndRoom)
{
    // Each decimal digit becomes one character at 0xE080 plus the digit, so 12 is 0xE081 followed
    // by 0xE082. A negative number gives an empty string.
    EXPECT_EQ(TimeSignatureSequenceEvent::beatsToStr(4), QString(QChar(0xE084)));
    EXPECT_EQ(TimeSignatureSequenceEvent::beatsToStr(12), QString(QChar(0xE081)) + QChar(0xE082));
    EXPECT_TRUE(TimeSignatureSequenceEvent::beatsToStr(-1).isEmpty());

    const TimeSignatureSequenceEvent sixEight(TimeSignature(6, 8));
    EXPECT_EQ(sixEight.beatsStr(), QString(QChar(0xE086)));
    EXPECT_EQ(sixEight.beatTypeStr(), QString(QChar(0xE088)));
    EXPECT_FALSE(sixEight.hasSymbol());
    // The room grows with the number of digits: 2.1 for a single one, and twice that, 4.2, for the
    // two digits of 12.
    EXPECT_FLOAT_EQ(sixEight.visualXRange().left, 2.1f);
    EXPECT_FLOAT_EQ(TimeSignatureSequenceEvent(12, 8, CharNone).visualXRange().right, 4.2f);
    EXPECT_TRUE(TimeSignatureSequenceEvent(4, 4, CharCommonTime).hasSymbol());
}

TEST(TempoSequenceEvent, MetronomeMarkSymbols)
{
    struct Case
    {
        BeatUnit unit;
        bool stem;
        bool dot;
        MusicalCharacter head;
        MusicalCharacter flag;
    };
    // The dot and the flag are decided separately, so a dotted eighth has both. The value 8 gets a
    // stem but neither head nor flag: a stem does not guarantee that there is a head to attach it
    // to.
    const Case cases[] = {
        {BeatUnitNone, false, false, CharNone, CharNone},
        {BeatUnitHalf, true, false, CharNoteheadHalf, CharNone},
        {BeatUnitDottedHalf, true, true, CharNoteheadHalf, CharNone},
        {BeatUnitQuarter, true, false, CharNoteheadBlack, CharNone},
        {BeatUnitDottedQuarter, true, true, CharNoteheadBlack, CharNone},
        {BeatUnitEighth, true, false, CharNoteheadBlack, CharFlag8thUp},
        {BeatUnitDottedEighth, true, true, CharNoteheadBlack, CharFlag8thUp},
        {BeatUnit(8), true, false, CharNone, CharNone},
    };
    for (const Case& c : cases) {
        SongTimeStructure::SectionTempo section(SongTime(2, 4.0f), 90.0f);
        section.beatUnit = c.unit;
        const TempoSequenceEvent tempo(section);
        EXPECT_EQ(tempo.beginTime(), SongTime(2, 4.0f));
        EXPECT_EQ(tempo.hasStem(), c.stem) << c.unit;
        EXPECT_EQ(tempo.hasDot(), c.dot) << c.unit;
        EXPECT_EQ(tempo.noteHead(), c.head) << c.unit;
        EXPECT_EQ(tempo.flag(), c.flag) << c.unit;
    }
}

TEST(WordsSequenceEvent, TempoTextsAndJustification)
{
    struct Case
    {
        const char* text;
        bool affectsTempo;
    };
    // Case is ignored, but the tempo word has to open the text: "Accel. poco a poco" counts, while
    // "poco rit." does not although it contains one. An empty text matches nothing.
    const Case cases[] = {{"rit.", true}, {"Accel. poco a poco", true}, {"A TEMPO", true}, {"Tempo primo", true},
        {"andante con moto", true}, {"dolce", false}, {"poco rit.", false}, {"", false}};
    for (const Case& c : cases) {
        const WordsSequenceEvent words(
            SongTime(), c.text, WordsSequenceEvent::JustifyMiddle, NoteVisual::PlacementAbove, 0);
        EXPECT_EQ(words.affectsTempo(), c.affectsTempo) << c.text;
    }
    using W = WordsSequenceEvent;
    // The second argument is returned for a text that is not recognised. In the first three calls
    // it differs from the expected result, so falling back to it would fail the test. The last
    // call shows that case matters here: "Left" yields the fallback.
    EXPECT_EQ(W::toJustify("left", W::JustifyMiddle), W::JustifyLeft);
    EXPECT_EQ(W::toJustify("right", W::JustifyMiddle), W::JustifyRight);
    EXPECT_EQ(W::toJustify("middle", W::JustifyRight), W::JustifyMiddle);
    EXPECT_EQ(W::toJustify("Left", W::JustifyRight), W::JustifyRight);
}

TEST(VisualEvents, HeightsAndRoom)
{
    const HorizontalVisualSequenceEvent crescendo(CharCrescendoHairpin, 0, HorizontalVisualSequenceEvent::Align(2));
    const HorizontalVisualSequenceEvent diminuendo(CharDiminuendoHairpin, 0);
    const HorizontalVisualSequenceEvent other(CharTrill, 0);
    using H = HorizontalVisualSequenceEvent;
    // A wedge opens or closes evenly between 0.2 and 2.0, so the middle of the diminuendo is (2.0
    // + 0.2) / 2 = 1.1. A symbol that is no wedge, such as the trill, begins at the full 2.0.
    EXPECT_FLOAT_EQ(crescendo.heightAtPoint(H::PointBegin), 0.2f);
    EXPECT_FLOAT_EQ(crescendo.heightAtPoint(H::PointEnd), 2.0f);
    EXPECT_FLOAT_EQ(diminuendo.heightAtPoint(H::PointBegin), 2.0f);
    EXPECT_FLOAT_EQ(diminuendo.heightAtPoint(H::PointMiddle), 1.1f);
    EXPECT_FLOAT_EQ(other.heightAtPoint(H::PointBegin), 2.0f);
    EXPECT_TRUE(crescendo.isVolumeWedge());
    EXPECT_FALSE(other.isVolumeWedge());
    EXPECT_FALSE(crescendo.takesSpaceFromStaff());

    struct Case
    {
        MusicalCharacter symbol;
        float left;
        float right;
        float width;
    };
    // Room and width are separate figures and neither follows from the other: the left repeat
    // reserves 1.5 and 1.0 around a width of only 0.2.
    const Case cases[] = {{CharGClef, 2.2f, 1.0f, 3.0f}, {CharBarlineSingle, 0.5f, 1.0f, 0.2f},
        {CharRepeatLeft, 1.5f, 1.0f, 0.2f}, {CharBarlineFinal, 1.5f, 1.5f, 2.0f}, {CharFermata, 1.5f, 1.5f, 2.0f}};
    for (const Case& c : cases) {
        const LinearVisualSequenceEvent symbol(c.symbol, 0);
        EXPECT_FLOAT_EQ(symbol.visualXRange().left, c.left) << std::hex << c.symbol;
        EXPECT_FLOAT_EQ(symbol.visualXRange().right, c.right) << std::hex << c.symbol;
        EXPECT_FLOAT_EQ(symbol.symbolWidth(), c.width) << std::hex << c.symbol;
    }
    // Comparing pairs of floats is exact, without the tolerance of EXPECT_FLOAT_EQ, so these
    // bounds must come back as the very same constants.
    EXPECT_EQ(LinearVisualSequenceEvent(CharGClefOttavaBassa, 0).symbolYRange(), std::make_pair(-2.3f, 5.0f));
    EXPECT_EQ(LinearVisualSequenceEvent(CharCClef, 0).symbolYRange(), std::make_pair(0.0f, 4.0f));
    EXPECT_FLOAT_EQ(VolumeSequenceEvent(Toneforge::VolumeMp, 0).visualXRange().left, 2.0f);
    EXPECT_FLOAT_EQ(VolumeSequenceEvent(Toneforge::VolumeSf, 0).visualXRange().left, 3.0f);
}

TEST(SequenceEvent, StaffOnlyForClassesThatHaveOne)
{
    TraceCapture traces;
    // setStaff on an event without a staff changes nothing: staff() remains -1, and the error
    // names the runtime class of the event, not the base class.
    TempoSequenceEvent tempo;
    tempo.setStaff(1);
    EXPECT_EQ(tempo.staff(), -1);
    EXPECT_TRUE(traces.contains(Trace::Error,
        "SequenceTrack::Event::setStaff # This object does not have a staff (class Scorebase::TempoSequenceEvent)"));

    // A note keeps its staff in its visual data, so a number set through the common setStaff has
    // to show up there.
    NoteSequenceEvent note;
    note.setStaff(1);
    EXPECT_EQ(note.visual().staff, 1);
    WordsSequenceEvent words;
    words.setStaff(2);
    EXPECT_EQ(words.staff(), 2);
}

TEST(SequenceEvent, IdenticalComparesWhatEachClassCounts)
{
    NoteSequenceEvent first(0, NoteNumber(60), 0.5f, NoteVisual(), QChar('C'));
    NoteSequenceEvent second = first;
    second.expression().articulation = 0x1D17C; // the expression does not count
    second.setFrequencyOffsetMultiplier(2.0f);
    EXPECT_TRUE(first == second);
    // The take belongs to the visual data, which does count. A failed operator == also traces a
    // warning with both class names, so the expected mismatch gets a capture of its own.
    second.visual().take = 1;
    {
        TraceCapture traces;
        EXPECT_FALSE(first == second);
        EXPECT_TRUE(traces.contains(Trace::Warning,
            "SequenceTrack::Event::operator == # Failed for Scorebase::NoteSequenceEvent - "
            "Scorebase::NoteSequenceEvent"));
    }
    EXPECT_FALSE(first.isIdentical(RestSequenceEvent(NoteVisual())));

    // Tempo marks compare their times and tempo only, texts their time, text and staff.
    TempoSequenceEvent slow(SongTimeStructure::SectionTempo(SongTime(1, 0.0f), 60.0f));
    // The duration is not among the times compared: a copy lasting 8 sixteenths and carrying
    // another id is still identical.
    TempoSequenceEvent longer = slow;
    longer.setDurationSixteenths(8.0f);
    longer.setId(EventId(9));
    EXPECT_TRUE(slow.isIdentical(longer));
    WordsSequenceEvent dolce(SongTime(), "dolce", WordsSequenceEvent::JustifyLeft, NoteVisual::PlacementAbove, 0);
    WordsSequenceEvent placedElsewhere(
        SongTime(), "dolce", WordsSequenceEvent::JustifyRight, NoteVisual::PlacementBelow, 0);
    EXPECT_TRUE(dolce.isIdentical(placedElsewhere));
    placedElsewhere.setStaff(1);
    EXPECT_FALSE(dolce.isIdentical(placedElsewhere));
}

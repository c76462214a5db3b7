/*
 * Checks how the attributes and notes of a MusicXML score become track events, staff data and a
 * time structure. The first test reads one fixture file and compares notes, signatures, clefs and
 * rests that must agree with each other. The table test wraps the values of each case into a score
 * of one note, parses it with a new parser and compares the result, the traces and, for a score
 * that is to be read, what the case's check finds. The last test varies the part name, clef and
 * transposition around the same written note. Tracks and timing belong to the parser's result, so
 * they are looked at only after parsing.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Scorebase;
using namespace MusicXMLTest;
using Basalt::Trace;

TEST(MusicXMLAttributes, StavesClefsKeysTimesAndStaffLines)
{
    MusicXMLParser parser;
    // A fatal assertion, because the next line dereferences the track of the first part.
    ASSERT_TRUE(parser.parseFile(fixturePath("attributes.xml"), MusicXMLParser::Params()));
    const SequenceTrack& track = *parser.partSequence(0);

    // The divisions were set first although the time came first: a dotted half lasts 12 sixteenths.
    const auto notes = notesOf(track);
    // The count is asserted before the notes are accessed by index; the same order is kept for the
    // other lists below.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_FLOAT_EQ(notes[0]->durationSixteenths(), 12.0f);
    // An octave clef changes only where notes are drawn: written C4 under the treble clef an octave
    // lower sounds C4, as notation programs play it.
    EXPECT_EQ(noteTimes(track), (std::vector<std::string>{"0:0 60", "0:0 50", "1:0 60"}));
    // Staff indices count from 0, so 1 is the second staff, the one that has the bass clef below.
    EXPECT_EQ(notes[1]->visual().staff, 1);

    SongTimeStructure& timing = *parser.timing();
    // Bars are counted from 0 too: bar 0 is in 3/4 and lasts 12 sixteenths, bar 1 is in 4/4 and
    // lasts 16.
    ASSERT_EQ(timing.measureCount(), 2u);
    EXPECT_EQ(timing.timeSignature(0), TimeSignature(3, 4));
    EXPECT_EQ(timing.timeSignature(1), TimeSignature(4, 4));

    const auto times = eventsOf(track, &SequenceTrack::Event::asTimeSignatureEvent);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[1]->beginTime(), SongTime(1, 0.0f));
    // The event keeps the sign that is drawn, here the common time sign, while the time structure
    // holds the plain value 4/4.
    EXPECT_EQ(times[1]->symbol(), CharCommonTime);
    const auto keys = eventsOf(track, &SequenceTrack::Event::asKeySignatureEvent);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1]->fifths(), -3);
    // Fifths count sharps as positive and flats as negative, so the key changes from two sharps to
    // three flats. The event carries the key before the change as well.
    EXPECT_EQ(keys[1]->precedingFifths(), 2);
    EXPECT_EQ(keys[1]->beginTime(), SongTime(1, 0.0f));

    // Clef symbols on their staves, and the bar line of the key change doubled.
    std::vector<std::pair<MusicalCharacter, int>> symbols;
    // The symbols are collected in the order of the track's events, so the comparison covers their
    // order as well as their staves.
    for (const LinearVisualSequenceEvent* symbol : eventsOf(track, &SequenceTrack::Event::asLinearVisualEvent))
        symbols.emplace_back(symbol->symbol(), symbol->staff());
    const std::vector<std::pair<MusicalCharacter, int>> expectedSymbols
        = {{CharGClefOttavaBassa, 0}, {CharFClef, 1}, {CharBarlineDouble, 0}, {CharGClef, 0}};
    EXPECT_EQ(symbols, expectedSymbols);

    const SequenceTrack::MetaData& metaData = track.metaData();
    ASSERT_EQ(metaData.staffCount(), 2);
    // A clef holds until the next one on the same staff. In the middle of bar 0 the first clef of
    // staff 0 is still in force; at bar 1 that staff has its new treble clef, while staff 1 keeps
    // the bass clef from bar 0.
    EXPECT_EQ(metaData.clef(SongTime(0, 4.0f), 0), ClefOttavaBassa);
    EXPECT_EQ(metaData.clef(SongTime(1, 0.0f), 0), ClefTreble);
    EXPECT_EQ(metaData.clef(SongTime(1, 0.0f), 1), ClefBass);
    EXPECT_EQ(metaData.staffLineCount(0), 5); // staff lines after the first bar are ignored
    // The two staves keep separate line counts: five on the first, a single line on the second.
    EXPECT_EQ(metaData.staffLineCount(1), 1);

    // The empty second staff of bar 1 gets a whole rest of the full bar.
    const auto rests = restsOf(track);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0]->beginTime(), SongTime(1, 0.0f));
    EXPECT_EQ(rests[0]->visual().staff, 1);
    // The shape combines the flag for a rest with the note value, so both parts have to match.
    EXPECT_EQ(rests[0]->visual().shape, NoteVisual::restShape | NoteVisual::ShapeWhole);
    EXPECT_FLOAT_EQ(rests[0]->durationSixteenths(), 16.0f);
}

namespace {

// One row of the table test: the text put into the small score and what reading it must give.
struct OneValueCase
{
    const char* name;
    const char* attributes; // inside the first attributes element, after the divisions
    // Null takes wholeC4, which suits the cases that change only the attributes.
    const char* note; // the whole content of the score's only note
    // The result parseXML must return. If it is false, at least one trace of level Error is
    // required as well.
    bool reads;
    // Used only together with a trace fragment, so in a case whose trace is null this value checks
    // nothing.
    Trace::Level level;
    const char* trace; // a fragment of a line at that level; null for none
    // Null makes an empty function, which is not called. The check may access the first part's
    // track and notes, since it is meant for scores that are read.
    std::function<void(MusicXMLParser&)> check;
};

// With one division to the quarter, a duration of 4 is a whole note. C4 is key number 60, the
// value the key checks start from.
const char* const wholeC4 = "<pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><type>whole</type>";

QByteArray scoreWith(const OneValueCase& test)
{
    return QByteArray("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure>"
                      "<attributes><divisions>1</divisions>")
        + test.attributes + "</attributes><note>" + (test.note ? test.note : wholeC4)
        + "</note></measure></part></score-partwise>";
}

// Compares the sounding key, which may differ from the written one. For a written C4, a chromatic
// change of -2 with an octave change of -1 gives 60 - 2 - 12 = 46, and an alteration of 1.5 is
// expected as 62, the whole number above 61.5.
void expectFirstKey(MusicXMLParser& parser, int key)
{
    // A fatal failure leaves only this helper: the access by index is skipped, but the table test
    // goes on with its next case.
    ASSERT_EQ(notesOf(*parser.partSequence(0)).size(), 1u);
    EXPECT_EQ(notesOf(*parser.partSequence(0))[0]->noteNumberInt(), key);
}

// The signature written for the first bar: the bar itself lasts as long as its one note.
void expectFirstBar(MusicXMLParser& parser, TimeSignature signature)
{
    // The time structure may be a null pointer, so it is tested before the signature is judged.
    ASSERT_NE(parser.timing(), nullptr);
    // Ends up as the last signature that begins in bar 0, since a later event overwrites an
    // earlier one. Without any such event, the default value of TimeSignature is compared.
    TimeSignature written;
    for (const auto& event : parser.partSequence(0)->eventsRef()) {
        // The conversion gives null for an event of another kind, so the pointer is tested before
        // the bar is looked at and the values are read.
        if (const TimeSignatureSequenceEvent* time = event->asTimeSignatureEvent(); time && event->beginTime().bar == 0)
            written = TimeSignature(time->beats(), time->beatType());
    }
    EXPECT_EQ(written, signature);
}

} // namespace

// Each case changes one value of a small valid score: values that are out of bounds give a trace
// and never a crash; values the game has no use for are skipped or read as well as they can be.
TEST(MusicXMLAttributes, OneValueOfASmallScore)
{
    // Staff numbers in the file count from 1 and indices from 0, so clef number 99 is reported as
    // 98 and number 0 as -1. A bar of 5/32 would last 2.5 sixteenths and is skipped, while 3/16
    // lasts 3 and is kept. Composite beats are added: 3+2 gives 5/8, but 60+40 gives 100, beyond
    // the limit of 99. Several signatures in one bar are added too: 3/8 + 2/8 + 3/4 makes 11/8.
    const OneValueCase cases[] = {
        {"huge staff count", "<staves>1000000</staves>", nullptr, false, Trace::Error,
            "MusicXMLParser::D::parseStaves # Invalid, ok: 1, count: 1000000", nullptr},
        {"clef on staff 99", "<clef number=\"99\"><sign>G</sign></clef>", nullptr, false, Trace::Error,
            "Invalid staff index: 98", nullptr},
        {"clef on staff 0", "<clef number=\"0\"><sign>G</sign></clef>", nullptr, false, Trace::Error,
            "Invalid staff index: -1", nullptr},
        {"staff details of staff 0", "<staff-details number=\"0\"><staff-lines>1</staff-lines></staff-details>",
            nullptr, true, Trace::Warning, "Ignoring 1 lines for staff 0",
            [](MusicXMLParser& p) { EXPECT_EQ(p.partSequence(0)->metaData().staffLineCount(0), 5); }},
        {"key beyond seven fifths", "<key><fifths>12</fifths></key>", nullptr, true, Trace::Warning,
            "Skipping key of 12 fifths",
            [](MusicXMLParser& p) {
                // The skipped key must leave no event at all, not one with some replacement value.
                EXPECT_TRUE(eventsOf(*p.partSequence(0), &SequenceTrack::Event::asKeySignatureEvent).empty());
            }},
        {"key without fifths", "<key><key-step>D</key-step><key-alter>1</key-alter></key>", nullptr, true,
            Trace::Warning, "Could not parse, key skipped", nullptr},
        {"huge staff number of a note", "",
            "<pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><staff>2000000000</staff>", false,
            Trace::Error, "Invalid staff 2000000000", nullptr},
        {"note on a staff the part lacks", "",
            "<pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><staff>2</staff>", false,
            Trace::Error, "failed in tag <note>", nullptr},
        {"beam number 99", "",
            "<pitch><step>C</step><octave>4</octave></pitch><duration>4</duration>"
            "<beam number=\"99\">begin</beam>",
            true, Trace::Warning, "Ignoring beam number 99",
            [](MusicXMLParser& p) { EXPECT_FALSE(notesOf(*p.partSequence(0))[0]->visual().hasBeams()); }},
        {"sixteenth beat type", "<time><beats>3</beats><beat-type>16</beat-type></time>", nullptr, true, Trace::Warning,
            nullptr, [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(3, 16)); }},
        {"bar of no whole sixteenths", "<time><beats>5</beats><beat-type>32</beat-type></time>", nullptr, true,
            Trace::Warning, "Skipping 5/32", [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(4, 4)); }},
        {"a hundred beats after 3/4",
            "<time><beats>3</beats><beat-type>4</beat-type></time><time><beats>100</beats><beat-type>4</beat-type>"
            "</time>",
            nullptr, true, Trace::Warning,
            "Skipping a signature of more than 99 beats or a beat type beyond 64, keeping 3/4",
            [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(3, 4)); }},
        {"beat type 128", "<time><beats>3</beats><beat-type>128</beat-type></time>", nullptr, true, Trace::Warning,
            "Skipping a signature", [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(4, 4)); }},
        {"composite beats beyond 99", "<time><beats>60+40</beats><beat-type>4</beat-type></time>", nullptr, true,
            Trace::Warning, "Skipping a signature", [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(4, 4)); }},
        {"beat type too long for a number", "<time><beats>3</beats><beat-type>99999999999</beat-type></time>", nullptr,
            true, Trace::Warning, "Skipping a signature",
            [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(4, 4)); }},
        {"beats that are no number", "<time><beats>three</beats><beat-type>4</beat-type></time>", nullptr, false,
            Trace::Error, "failed in tag <attributes>", nullptr},
        {"composite beats", "<time><beats>3+2</beats><beat-type>8</beat-type></time>", nullptr, true, Trace::Warning,
            nullptr, [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(5, 8)); }},
        {"several signatures in one bar",
            "<time><beats>3</beats><beat-type>8</beat-type><beats>2</beats><beat-type>8</beat-type>"
            "<beats>3</beats><beat-type>4</beat-type></time>",
            nullptr, true, Trace::Warning, nullptr, [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(11, 8)); }},
        {"senza misura", "<time><senza-misura/></time>", nullptr, true, Trace::Warning, "Senza misura",
            [](MusicXMLParser& p) { expectFirstBar(p, TimeSignature(4, 4)); }},
        {"tablature clef", "<clef><sign>TAB</sign></clef>", nullptr, true, Trace::Warning, "Invalid sign \"TAB\"",
            [](MusicXMLParser& p) { expectFirstKey(p, 60); }},
        {"treble clef an octave higher", "<clef><sign>G</sign><clef-octave-change>1</clef-octave-change></clef>",
            nullptr, true, Trace::Warning, nullptr, [](MusicXMLParser& p) { expectFirstKey(p, 60); }},
        {"bass clef an octave lower", "<clef><sign>F</sign><clef-octave-change>-1</clef-octave-change></clef>",
            "<pitch><step>C</step><octave>3</octave></pitch><duration>4</duration>", true, Trace::Warning, nullptr,
            [](MusicXMLParser& p) { expectFirstKey(p, 48); }},
        {"B-flat trumpet sounds a tone lower",
            "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>", nullptr, true, Trace::Warning,
            nullptr,
            [](MusicXMLParser& p) {
                // Two semitones down from the written C4: 60 - 2 = 58. The written number stays
                // 60, so the event holds both keys.
                expectFirstKey(p, 58);
                EXPECT_EQ(notesOf(*p.partSequence(0))[0]->writtenNoteNumberInt(), 60);
            }},
        {"octave change of a transposition",
            "<transpose><chromatic>-2</chromatic><octave-change>-1</octave-change><double/></transpose>", nullptr, true,
            Trace::Warning, nullptr, [](MusicXMLParser& p) { expectFirstKey(p, 46); }},
        {"transposition beyond four octaves", "<transpose><chromatic>-100</chromatic></transpose>", nullptr, true,
            Trace::Warning, "Ignoring a transposition of -100", [](MusicXMLParser& p) { expectFirstKey(p, 60); }},
        {"transposition that is no number", "<transpose><chromatic>up</chromatic></transpose>", nullptr, true,
            Trace::Warning, "Could not read", [](MusicXMLParser& p) { expectFirstKey(p, 60); }},
        {"huge octave change", "<clef><sign>G</sign><clef-octave-change>1000000</clef-octave-change></clef>", nullptr,
            true, Trace::Warning, "Ignoring octave change 1000000", [](MusicXMLParser& p) { expectFirstKey(p, 60); }},
        {"huge octave", "", "<pitch><step>C</step><octave>2147483647</octave></pitch><duration>4</duration>", false,
            Trace::Error, "Invalid key number", nullptr},
        {"step that is no note name", "", "<pitch><step>H</step><octave>4</octave></pitch><duration>4</duration>",
            false, Trace::Error, "Invalid key number -1", nullptr},
        {"huge divisions", "<divisions>1e308</divisions>", nullptr, false, Trace::Error, "Invalid divisions value",
            nullptr},
        {"decimal duration", "", "<pitch><step>C</step><octave>4</octave></pitch><duration>1.5</duration>", true,
            Trace::Warning, nullptr,
            [](MusicXMLParser& p) { EXPECT_FLOAT_EQ(notesOf(*p.partSequence(0))[0]->durationSixteenths(), 6.0f); }},
        {"negative duration", "", "<pitch><step>C</step><octave>4</octave></pitch><duration>-4</duration>", false,
            Trace::Error, "Could not parse duration", nullptr},
        {"infinite duration", "", "<pitch><step>C</step><octave>4</octave></pitch><duration>inf</duration>", false,
            Trace::Error, "Could not parse duration", nullptr},
        {"duration of a billion quarters", "",
            "<pitch><step>C</step><octave>4</octave></pitch><duration>1000000000</duration>", false, Trace::Error,
            "Could not parse duration", nullptr},
        {"microtone", "", "<pitch><step>C</step><alter>1.5</alter><octave>4</octave></pitch><duration>4</duration>",
            true, Trace::Warning, nullptr, [](MusicXMLParser& p) { expectFirstKey(p, 62); }},
    };
    for (const OneValueCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Has to exist before parsing starts, or the traces of the parser would be missed. Each
        // case has its own, so a text traced by an earlier case does not count.
        KorvTest::TraceCapture traces;
        // A new parser for each case keeps the signatures, clefs and tracks of one score out of
        // the next.
        MusicXMLParser parser;
        // Not fatal, so that a wrong result still lets the trace checks below show what the parser
        // reported.
        EXPECT_EQ(parser.parseXML(scoreWith(test), MusicXMLParser::Params()), test.reads);
        // A case without a fragment makes no statement about traces, so a warning would not fail
        // it.
        if (test.trace) {
            EXPECT_TRUE(traces.contains(test.level, test.trace)) << traces.dump().constData();
        }
        // A score must not be refused silently. This holds even for a case that names no fragment.
        if (!test.reads) {
            EXPECT_GE(traces.countAtLeast(Trace::Error), 1);
        }
        // Checks look into the parsed track, so they are left out for a score that has to be
        // refused.
        if (test.check && test.reads)
            test.check(parser);
    }
}

TEST(MusicXMLAttributes, GuitarSoundsAnOctaveBelowItsOctaveClef)
{
    // Guitars sound an octave below what is written, whether the file says so with a transposition
    // or only with the octave clef; any other part under that clef sounds as written.
    struct Case
    {
        // Decides the result along with the clef: the first and the last case have the same
        // attributes and differ only in this name, yet one expects 48 and the other 60.
        const char* partName;
        const char* attributes;
        // The sounding key of the written C4: 60 as written, 48 an octave lower.
        int key;
    };
    // The second case states the octave twice, by the clef and by a transposition, and must still
    // be lowered only once, to 48 and not to 36. The third shows that the name alone lowers
    // nothing: under a plain treble clef the guitar sounds as written.
    const Case cases[] = {
        {"Guitar", "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>", 48},
        {"Guitar",
            "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>"
            "<transpose><chromatic>0</chromatic><octave-change>-1</octave-change></transpose>",
            48},
        {"Guitar", "<clef><sign>G</sign><line>2</line></clef>", 60},
        {"Tenor", "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>", 60},
    };
    for (const Case& c : cases) {
        // Put together here and not by scoreWith, because the part needs a name in the part list.
        const QByteArray xml = QByteArray("<score-partwise><part-list><score-part id=\"P1\"><part-name>") + c.partName
            + "</part-name></score-part></part-list><part id=\"P1\"><measure><attributes><divisions>1</divisions>"
            + c.attributes + "</attributes><note>" + wholeC4 + "</note></measure></part></score-partwise>";
        MusicXMLParser parser;
        // Fatal, since the track is dereferenced next; a failure also ends the remaining cases.
        // The attributes are printed because the cases have no names.
        ASSERT_TRUE(parser.parseXML(xml, MusicXMLParser::Params())) << c.attributes;
        const auto notes = notesOf(*parser.partSequence(0));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->noteNumberInt(), c.key) << c.partName << " " << c.attributes;
        // The written key is the same in each case, so neither the clef nor the transposition may
        // change it.
        EXPECT_EQ(notes[0]->writtenNoteNumberInt(), 60) << c.attributes;
    }
}

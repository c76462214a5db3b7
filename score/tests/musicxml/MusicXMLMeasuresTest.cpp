/*
 * Checks how MusicXMLParser turns measures into bars on a time line: repeats, endings and jumps
 * written out as copies, bars of unusual length, tempo marks, and documents or files it refuses.
 * Most tests build a small score of whole notes whose pitches differ from bar to bar, so the list
 * of keys after parsing shows which bars were played and in what order. The time structure is
 * checked beside the notes, since both must be unrolled in step. Times in seconds rest on the
 * default tempo of 100 quarters a minute unless a score sets its own.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/HorizontalVisualSequenceEvent.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace Scorebase;
using namespace MusicXMLTest;
using Basalt::Trace;

namespace {

// The keys come in the order notesOf returns the notes, so a bar written out twice shows up twice.
std::vector<int> keysOf(const SequenceTrack& track)
{
    std::vector<int> keys;
    for (const NoteSequenceEvent* note : notesOf(track))
        keys.push_back(note->noteNumberInt());
    return keys;
}

// Pairs of bar index and symbol, for bar lines and repeat signs that stand exactly at the start of
// a bar. The exact comparison with 0.0f leaves out symbols placed anywhere else in a bar.
std::vector<std::pair<int, MusicalCharacter>> barlinesOf(const SequenceTrack& track)
{
    std::vector<std::pair<int, MusicalCharacter>> result;
    for (const LinearVisualSequenceEvent* symbol : eventsOf(track, &SequenceTrack::Event::asLinearVisualEvent)) {
        if (symbol->beginTime().sixteenth == 0.0f && isBarLineOrRepeat(symbol->symbol()))
            result.emplace_back(symbol->beginTime().bar, symbol->symbol());
    }
    return result;
}

} // namespace

TEST(MusicXMLMeasures, RepeatsAreWrittenOut)
{
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("repeats.xml"), MusicXMLParser::Params()));
    const SequenceTrack& track = *parser.partSequence(0);

    // Bars 0 and 1 are played again (the first ending, bars 2 and 3, is not), then the second
    // ending; bars 7 and 8 are repeated although a hairpin ending in bar 7 was placed in bar 6.
    const std::vector<std::string> expected = {"0:0 60", "0:0 64", "1:0 62", "2:0 64", "3:0 65", "4:0 60", "4:0 64",
        "5:0 62", "6:0 67", "7:0 69", "8:0 71", "9:0 69", "10:0 71", "11:0 72"};
    // Each string is bar, sixteenth and key. Two entries with the same time, such as 0:0 60 and
    // 0:0 64, form a chord, and bar 4 has to repeat that chord whole.
    EXPECT_EQ(noteTimes(track), expected);
    EXPECT_EQ(parser.timing()->measureCount(), 12u);

    // The copy of bar 0 gets the bar line that bar 0 never had.
    std::vector<std::pair<int, MusicalCharacter>> expectedBarlines;
    // Starts at 1 because the first bar has no line at its beginning. Bar 4 is the copy of bar 0
    // and still needs one, since it now follows another bar.
    for (int bar = 1; bar <= 11; ++bar)
        expectedBarlines.emplace_back(bar, CharBarlineSingle);
    EXPECT_EQ(barlinesOf(track), expectedBarlines);

    // The copied chord note names the copy of its first note.
    const auto notes = notesOf(track);
    // Notes 5 and 6 are the chord in bar 4. A copied base id would point back to the chord in bar
    // 0, so it has to be mapped to the new id of the copied first note.
    EXPECT_EQ(notes[6]->visual().chordBaseId, notes[5]->id().value());
    EXPECT_NE(notes[5]->id(), notes[0]->id());

    // The tempo of bar 1 comes again in its copy, bar 5; bar 0 plays at the default tempo.
    SongTimeStructure& timing = *parser.timing();
    // Three sections: the default from bar 0, the mark in bar 1 and its copy in bar 5.
    ASSERT_EQ(timing.sectionTempoCount(), 3u);
    EXPECT_EQ(timing.sectionTempo(0).time, SongTime(0, 0.0f));
    EXPECT_FLOAT_EQ(timing.sectionTempo(0).quartersPerMinute(), SongTimeStructure::defaultQuartersPerMinute);
    EXPECT_EQ(timing.sectionTempo(2).time, SongTime(5, 0.0f));

    const auto wedges = eventsOf(track, &SequenceTrack::Event::asHorizontalVisualEvent);
    // A single hairpin: it starts in bar 6, outside the repeated bars 7 and 8, so writing them out
    // again must not copy it. Its 16 sixteenths reach exactly to the start of bar 7.
    ASSERT_EQ(wedges.size(), 1u);
    EXPECT_EQ(wedges[0]->beginTime(), SongTime(6, 0.0f));
    EXPECT_FLOAT_EQ(wedges[0]->durationSixteenths(), 16.0f);
    EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << traces.dump().constData();
}

namespace {

// Extra markup for one measure of repeatScore. A null side gets no bar line at all, so {} is a
// plain measure, {forward} marks only the left side and {nullptr, backward} only the right.
struct MeasureBarlines
{
    const char* left = nullptr; // inside a left bar line
    const char* right = nullptr; // inside a right bar line
};

const char* const forward = "<repeat direction=\"forward\"/>";
const char* const backward = "<repeat direction=\"backward\"/>";

// One whole note per measure, C4, D4, E4 and so on.
QByteArray repeatScore(std::initializer_list<MeasureBarlines> measures)
{
    // After seven measures the steps start over an octave higher: index 7 gives C and 4 + 7 / 7 =
    // 5, so C5.
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    QByteArray score = "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">";
    int index = 0;
    for (const MeasureBarlines& measure : measures) {
        score += "<measure>";
        // One division per quarter makes a duration of 4 a whole note. Stating it in the first
        // measure is enough for the later ones.
        if (index == 0)
            score += "<attributes><divisions>1</divisions></attributes>";
        if (measure.left)
            score += QByteArray("<barline location=\"left\">") + measure.left + "</barline>";
        score += QByteArray("<note><pitch><step>") + steps[index % 7] + "</step><octave>"
            + QByteArray::number(4 + index / 7) + "</octave></pitch><duration>4</duration></note>";
        if (measure.right)
            score += QByteArray("<barline location=\"right\">") + measure.right + "</barline>";
        score += "</measure>";
        ++index;
    }
    return score + "</part></score-partwise>";
}

} // namespace

// Each case writes down the keys of the bars as played. A backward repeat without a forward one
// goes back to the start, or to the bar after the previous repeat: with repeats closing bars 1 and
// 3, the second plays 64 65 again, not 60. In the nested case the outer repeat copies the inner
// one as already written out, so 62 64 is heard four times in total.
TEST(MusicXMLMeasures, RepeatForms)
{
    // Two cases on endings are easy to misread. An ending numbered "1, 2" belongs to the second
    // pass as well, so 65 is heard twice. Where the first ending covers the whole repeated
    // section, the second pass has nothing left to play, and the result is 60 62 64 with no copy.
    const struct
    {
        const char* name;
        QByteArray score;
        // Doubles as the expected bar count, since repeatScore puts one note in each measure.
        std::vector<int> keys;
    } cases[] = {
        {"forward and backward", repeatScore({{}, {forward}, {}, {nullptr, backward}, {}}),
            {60, 62, 64, 65, 62, 64, 65, 67}},
        {"one-bar first ending",
            repeatScore({{}, {forward}, {},
                {"<ending number=\"1\" type=\"start\"/>",
                    "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"},
                {"<ending number=\"2\" type=\"start\"/>"}}),
            {60, 62, 64, 65, 62, 64, 67}},
        {"ending of two passes",
            repeatScore({{}, {forward}, {},
                {"<ending number=\"1, 2\" type=\"start\"/>",
                    "<ending number=\"1, 2\" type=\"stop\"/><repeat direction=\"backward\"/>"},
                {}}),
            {60, 62, 64, 65, 62, 64, 65, 67}},
        {"back to the start", repeatScore({{}, {nullptr, backward}, {}}), {60, 62, 60, 62, 64}},
        {"second repeat after the first", repeatScore({{forward}, {nullptr, backward}, {}, {nullptr, backward}, {}}),
            {60, 62, 60, 62, 64, 65, 64, 65, 67}},
        {"nested", repeatScore({{forward}, {forward}, {nullptr, backward}, {nullptr, backward}, {}}),
            {60, 62, 64, 62, 64, 65, 60, 62, 64, 62, 64, 65, 67}},
        {"a single bar", repeatScore({{nullptr, backward}}), {60, 60}},
        {"forward on a right bar line", repeatScore({{nullptr, forward}, {}, {nullptr, backward}, {}}),
            {60, 62, 64, 62, 64, 65}},
        {"ending where the repeat starts",
            repeatScore({{},
                {"<repeat direction=\"forward\"/><ending number=\"1\" type=\"start\"/>",
                    "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"},
                {}}),
            {60, 62, 64}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MusicXMLParser parser;
        // A failed assertion leaves the whole test, so the cases after it do not run; the scoped
        // trace tells which one stopped it.
        ASSERT_TRUE(parser.parseXML(test.score, MusicXMLParser::Params()));
        EXPECT_EQ(keysOf(*parser.partSequence(0)), test.keys);
        // One note per bar: the bars were repeated with the notes.
        EXPECT_EQ(parser.timing()->measureCount(), test.keys.size());
    }
}

TEST(MusicXMLMeasures, PickupForwardAndShortMeasures)
{
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("measure-ends.xml"), MusicXMLParser::Params()));
    const SequenceTrack& track = *parser.partSequence(0);
    // Notes start where the file puts them; the sixteenth pickup and the lone half note make bars
    // as long as they are, the half note completed by a forward a full one.
    EXPECT_EQ(noteTimes(track), (std::vector<std::string>{"0:0 67", "1:0 72", "2:0 74", "3:0 76"}));
    SongTimeStructure& timing = *parser.timing();
    ASSERT_EQ(timing.measureCount(), 4u);
    // The first bar takes the length of its content, one sixteenth, and the next goes back to 4/4.
    // The lone half note gives 2/4 and not 1/2.
    EXPECT_EQ(timing.timeSignature(0), TimeSignature(1, 16));
    EXPECT_EQ(timing.timeSignature(1), TimeSignature(4, 4));
    EXPECT_EQ(timing.timeSignature(2), TimeSignature(2, 4));
    // A quarter lasts 0.6 seconds at the default tempo, a sixteenth 0.15. Bar 3 starts after 1 +
    // 16 + 8 = 25 sixteenths, which is 3.75 seconds; a pickup stretched to a full bar would shift
    // both times.
    EXPECT_NEAR(timing.songTimeToSeconds(SongTime(1, 0.0f)), 0.15, 1e-4);
    EXPECT_NEAR(timing.songTimeToSeconds(SongTime(3, 0.0f)), 25 * 0.15, 1e-4);

    // The empty second staff gets a rest as long as the other staff's content.
    std::vector<std::pair<int, float>> rests;
    for (const RestSequenceEvent* rest : restsOf(track)) {
        // Staves count from 0, so 1 is the second staff. The check also means that the forward in
        // bar 3 leaves no rest event in the first staff.
        EXPECT_EQ(rest->visual().staff, 1);
        rests.emplace_back(rest->beginTime().bar, rest->durationSixteenths());
    }
    EXPECT_EQ(rests, (std::vector<std::pair<int, float>>{{0, 1.0f}, {1, 16.0f}, {2, 8.0f}, {3, 16.0f}}));
}

// With two divisions per quarter, a duration of 1 is an eighth. The content sets the bar and the
// written time signature does not: 3 in 6/8 gives 3/8, and 5 in 4/4 gives 5/8. Two eighths are
// reduced to 1/4.
TEST(MusicXMLMeasures, ImplicitMeasureLastsAsLongAsItsContent)
{
    const struct
    {
        const char* time;
        const char* notes;
        TimeSignature bar;
    } cases[] = {
        {"<beats>4</beats><beat-type>4</beat-type>",
            "<note><pitch><step>C</step><octave>4</octave></pitch>"
            "<duration>2</duration></note>",
            TimeSignature(1, 4)},
        {"<beats>6</beats><beat-type>8</beat-type>",
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>3</duration></note>", TimeSignature(3, 8)},
        {"<beats>2</beats><beat-type>2</beat-type>",
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>", TimeSignature(1, 8)},
        {"<beats>4</beats><beat-type>4</beat-type>",
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>5</duration></note>", TimeSignature(5, 8)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.time);
        const QByteArray score
            = QByteArray("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
                         "<measure implicit=\"yes\"><attributes><divisions>2</divisions><time>")
            + test.time + "</time></attributes>" + test.notes + "</measure></part></score-partwise>";
        MusicXMLParser parser;
        ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
        EXPECT_EQ(parser.timing()->timeSignature(0), test.bar);
    }
}

// The documents fail at different stages: broken XML, a score without a note to play, a forward of
// zero length, and a note that is neither pitch nor rest. In the last two a single bad element
// refuses the whole document, though the forward is followed by a good note.
TEST(MusicXMLMeasures, DocumentsThatCannotBeRead)
{
    const struct
    {
        const char* name;
        QByteArray data;
        const char* trace;
    } cases[] = {
        {"no XML", "<score-partwise><part-list>", "MusicXMLParser::D::parseXML # error"},
        {"only rests",
            "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure><note><rest/>"
            "<duration>4</duration></note></measure></part></score-partwise>",
            "MusicXMLParser::D::parseXML # No parts! None of the parts has a note to play"},
        {"forward of no length",
            "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure><forward>"
            "<duration>0</duration></forward><note><pitch><step>C</step><octave>4</octave></pitch>"
            "<duration>4</duration></note></measure></part></score-partwise>",
            "MusicXMLParser::D::parseMeasure # Measure 0, failed in tag <forward>"},
        {"note without pitch or rest",
            "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure><note>"
            "<duration>4</duration></note></measure></part></score-partwise>",
            "Could not interpret the note type"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        KorvTest::TraceCapture traces;
        MusicXMLParser parser;
        EXPECT_FALSE(parser.parseXML(test.data, MusicXMLParser::Params()));
        EXPECT_TRUE(traces.contains(Trace::Error, test.trace)) << traces.dump().constData();
        // After a refusal the parser can still be asked: the part is null, while asSong returns a
        // song with no tracks and not a null pointer.
        EXPECT_EQ(parser.partSequence(0), nullptr);
        EXPECT_EQ(parser.asSong()->trackCount(), 0u);
    }
}

TEST(MusicXMLMeasures, FilesAndTheirTitles)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString empty = directory.filePath(QStringLiteral("empty.xml"));
    const QString untitled = directory.filePath(QStringLiteral("song-one.musicxml.xml"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        // The block ends before the parser reads the file, because the destructor of QFile flushes
        // and closes it.
        QFile file(untitled);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fixtureBytes("measure-ends.xml"));
    }

    MusicXMLParser parser;
    // Gives the parser a title first, so that the next checks can tell an untouched result from a
    // cleared one. The empty file is turned down before the earlier result is dropped.
    ASSERT_TRUE(parser.parseFile(fixturePath("header-partlist.xml"), MusicXMLParser::Params()));
    EXPECT_FALSE(parser.parseFile(empty, MusicXMLParser::Params()));
    EXPECT_EQ(parser.title(), QStringLiteral("Header Test")); // nothing was parsed
    EXPECT_FALSE(parser.parseFile(directory.filePath(QStringLiteral("missing.xml")), MusicXMLParser::Params()));
    EXPECT_TRUE(parser.parseFile(untitled, MusicXMLParser::Params()));
    // With no title in the document the file name serves, and both suffixes of
    // song-one.musicxml.xml are cut off. A score given to parseXML has no such name and ends up
    // with an empty title.
    EXPECT_EQ(parser.title(), QStringLiteral("song-one"));
    EXPECT_EQ(MusicXMLParser::title(fixturePath("header-partlist.xml")), QStringLiteral("Header Test"));

    // Indexes outside 0 to partCount() - 1 give null, on either side.
    EXPECT_EQ(parser.partSequence(-1), nullptr);
    EXPECT_EQ(parser.partSequence(parser.partCount()), nullptr);
    // The song shares the tracks and copies the time structure.
    const std::shared_ptr<Song> song = parser.asSong();
    EXPECT_EQ(song->track(0), parser.partSequence(0));
    EXPECT_NE(song->timing(), parser.timing());
    EXPECT_TRUE(*song->timing() == *parser.timing());
}

TEST(MusicXMLMeasures, NotePlaceholdersBecomeNoteCharacters)
{
    // Each placeholder becomes one character from the private use area, and the text around it
    // stays. Placeholders that touch are told apart although their percent signs meet, and the
    // lower-case form is left alone because case counts.
    EXPECT_EQ(MusicXMLParser::encodeSpecialStringsToUtf(QStringLiteral("%QUARTER_NOTE% = 60")),
        QString(QChar(0xE1D5)) + QStringLiteral(" = 60"));
    EXPECT_EQ(MusicXMLParser::encodeSpecialStringsToUtf(QStringLiteral("%WHOLE_NOTE%%EIGHT_NOTE%%quarter_note%")),
        QString(QChar(0xE1D2)) + QChar(0xE1D7) + QStringLiteral("%quarter_note%"));
}

TEST(MusicXMLMeasures, PickupOfThreeEighthsPlaysThreeEighths)
{
    // A 3/8 pickup in 4/4, in two parts: the second part's pickup is the longer one and sets the
    // bar, and the first part's notes still start where the file puts them.
    const QByteArray pickup = "<note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration></note>";
    // Eight divisions at two per quarter fill a 4/4 bar, so these bars keep the written time
    // signature.
    const QByteArray bar = "<note><pitch><step>C</step><octave>5</octave></pitch><duration>8</duration></note>";
    const QByteArray score = "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>"
                             "<part id=\"P1\"><measure implicit=\"yes\"><attributes><divisions>2</divisions><time>"
                             "<beats>4</beats><beat-type>4</beat-type></time></attributes>"
        + pickup + pickup + "</measure><measure>" + bar + "</measure></part>"
        + "<part id=\"P2\"><measure implicit=\"yes\"><attributes><divisions>2</divisions><time>"
          "<beats>4</beats><beat-type>4</beat-type></time></attributes>"
        + pickup + pickup + pickup + "</measure><measure>" + bar + "</measure></part></score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    SongTimeStructure& timing = *parser.timing();
    EXPECT_EQ(timing.timeSignature(0), TimeSignature(3, 8));
    EXPECT_EQ(timing.timeSignature(1), TimeSignature(4, 4));
    // At the default 100 quarters a minute an eighth lasts 0.3 seconds.
    const std::vector<double> expected = {0.0, 0.3, 0.9};
    std::vector<double> onsets;
    for (const NoteSequenceEvent* note : notesOf(*parser.partSequence(0)))
        onsets.push_back(timing.songTimeToSeconds(note->beginTime()));
    ASSERT_EQ(onsets.size(), expected.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], expected[i], 1e-4) << i;
}

namespace {

// One whole note a 4/4 bar, at the default 100 quarters a minute: bar i starts at 2.4 i seconds.
// Each bar is a key and what else the measure holds (sound marks, bar lines).
QByteArray wholeNoteBars(const std::vector<std::pair<int, const char*>>& bars)
{
    // Indexed by key % 12, with an empty entry for each key that would need an accidental. Callers
    // must pass naturals: 60 gives C and 60 / 12 - 1 = 4, while 61 would give a note without a
    // step.
    static const char* const steps[] = {"C", "", "D", "", "E", "F", "", "G", "", "A", "", "B"};
    QByteArray measures;
    for (size_t i = 0; i < bars.size(); ++i) {
        const int key = bars[i].first;
        measures += "<measure>";
        if (i == 0)
            measures += "<attributes><divisions>1</divisions></attributes>";
        // The extra markup goes in front of the note even when it is a right bar line; its
        // location attribute tells which side it belongs to.
        measures += QByteArray(bars[i].second) + "<note><pitch><step>" + steps[key % 12] + "</step><octave>"
            + QByteArray::number(key / 12 - 1) + "</octave></pitch><duration>4</duration></note></measure>";
    }
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">" + measures
        + "</part></score-partwise>";
}

const char* const fine
    = "<direction><direction-type><words>Fine</words></direction-type><sound fine=\"yes\"/></direction>";
const char* const daCapo
    = "<direction><direction-type><words>D.C.</words></direction-type><sound dacapo=\"yes\"/></direction>";
// The name "s" has to match the one in dalSegno, as "c" links toCoda and coda; a jump finds its
// target by that name.
const char* const segno = "<direction><direction-type><segno/></direction-type><sound segno=\"s\"/></direction>";
const char* const toCoda
    = "<direction><direction-type><words>To Coda</words></direction-type><sound tocoda=\"c\"/></direction>";
const char* const dalSegno
    = "<direction><direction-type><words>D.S.</words></direction-type><sound dalsegno=\"s\"/></direction>";
const char* const coda = "<direction><direction-type><coda/></direction-type><sound coda=\"c\"/></direction>";

} // namespace

// Fine and To Coda count only after a jump back. In the coda case bars 62 to 65 play straight
// through first; after the D.S. the bar with To Coda is still played, then 65 is left out and 67
// follows.
TEST(MusicXMLMeasures, JumpsAreWrittenOutLikeRepeats)
{
    // The cases keep bare pointers into these strings, so they have to be named objects that live
    // until the end of the test. That is also why the second ending with its Fine gets a variable
    // of its own.
    const std::string forwardRepeat = "<barline location=\"left\"><repeat direction=\"forward\"/></barline>";
    const std::string backwardRepeat = "<barline location=\"right\"><repeat direction=\"backward\"/></barline>";
    const std::string endingOne = "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>"
                                  "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/>"
                                  "<repeat direction=\"backward\"/></barline>";
    const std::string endingTwo = "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>";
    const std::string endingTwoFine = endingTwo + fine;
    const std::string threeTimes = "<barline location=\"right\"><repeat direction=\"backward\" times=\"3\"/></barline>";
    // After a D.C. the repeats are not played again and the last ending is used: 60 62 60 64 65,
    // then 60 64 up to the Fine. The attribute times="3" counts all passes, so 60 62 is heard
    // three times. A jump whose segno is missing is skipped and the score plays on.
    const struct
    {
        const char* name;
        std::vector<std::pair<int, const char*>> bars;
        std::vector<int> keys;
    } cases[] = {
        {"da capo al fine", {{60, ""}, {62, fine}, {64, daCapo}}, {60, 62, 64, 60, 62}},
        {"dal segno al coda", {{60, ""}, {62, segno}, {64, toCoda}, {65, dalSegno}, {67, coda}, {69, ""}},
            {60, 62, 64, 65, 62, 64, 67, 69}},
        {"repeat three times", {{60, ""}, {62, threeTimes.c_str()}, {64, ""}}, {60, 62, 60, 62, 60, 62, 64}},
        {"a repeat is not taken again after da capo",
            {{60, forwardRepeat.c_str()}, {62, backwardRepeat.c_str()}, {64, daCapo}},
            {60, 62, 60, 62, 64, 60, 62, 64}},
        {"da capo leaves out the first ending",
            {{60, forwardRepeat.c_str()}, {62, endingOne.c_str()}, {64, endingTwoFine.c_str()}, {65, daCapo}},
            {60, 62, 60, 64, 65, 60, 64}},
        {"dal segno without its segno is not taken", {{60, ""}, {62, dalSegno}, {64, ""}}, {60, 62, 64}},
        {"a mark of \"no\" is not played", {{60, ""}, {62, "<sound dacapo=\"no\"/>"}}, {60, 62}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MusicXMLParser parser;
        ASSERT_TRUE(parser.parseXML(wholeNoteBars(test.bars), MusicXMLParser::Params()));
        EXPECT_EQ(keysOf(*parser.partSequence(0)), test.keys);
        SongTimeStructure& timing = *parser.timing();
        ASSERT_EQ(timing.measureCount(), test.keys.size());
        const auto notes = notesOf(*parser.partSequence(0));
        // The bars keep their 2.4 seconds after being copied, so the note at index 5 has to start
        // at 12 seconds.
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_NEAR(timing.songTimeToSeconds(notes[i]->beginTime()), 2.4 * double(i), 1e-4) << i;
    }
}

TEST(MusicXMLMeasures, FirstTempoMarkDoesNotReachBack)
{
    // A quarter of 60 from the third bar on: the first two bars play at the default 100.
    const char* const slow = "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                             "<per-minute>60</per-minute></metronome></direction-type></direction>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(wholeNoteBars({{60, ""}, {62, ""}, {64, slow}, {65, ""}}), MusicXMLParser::Params()));
    SongTimeStructure& timing = *parser.timing();
    // Bars of 2.4 seconds up to the mark at 4.8, then one of four seconds at 60 quarters a minute,
    // which puts the last note at 8.8. If the mark reached back, the second note would come at
    // 4.0.
    const std::vector<double> expected = {0.0, 2.4, 4.8, 8.8};
    const auto notes = notesOf(*parser.partSequence(0));
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR(timing.songTimeToSeconds(notes[i]->beginTime()), expected[i], 1e-4) << i;
}

TEST(MusicXMLMeasures, TempoOfAPartWithoutNotesStillCounts)
{
    // The first part only rests but carries the tempo; the second part plays.
    const QByteArray score
        = "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>"
          "<part id=\"P1\"><measure><attributes><divisions>1</divisions></attributes><direction><direction-type>"
          "<words>Slow</words></direction-type><sound tempo=\"60\"/></direction>"
          "<note><rest/><duration>4</duration></note></measure>"
          "<measure><note><rest/><duration>4</duration></note></measure></part>"
          "<part id=\"P2\"><measure><attributes><divisions>1</divisions></attributes>"
          "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note></measure>"
          "<measure><note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration></note></measure>"
          "</part></score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    // The resting part is dropped, so index 0 is now the second part of the file.
    ASSERT_EQ(parser.partCount(), 1);
    const auto notes = notesOf(*parser.partSequence(0));
    ASSERT_EQ(notes.size(), 2u);
    // A bar of four quarters takes 4 seconds at 60 a minute. Had the tempo gone with the dropped
    // part, the second note would come at 2.4.
    EXPECT_NEAR(parser.timing()->songTimeToSeconds(notes[1]->beginTime()), 4.0, 1e-4);
}

TEST(MusicXMLMeasures, EveryPartTakesTheJumpsOfTheTopPart)
{
    // Only the first part carries the D.C. al Fine; the second part plays the same bars.
    const auto part = [](const char* id, const char* fineMark, const char* daCapoMark) {
        // Empty strings for the marks give a part with the same three bars and no jump of its own.
        return QByteArray("<part id=\"") + id + "\"><measure><attributes><divisions>1</divisions></attributes>"
            + "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note></measure>"
            + "<measure>" + fineMark + "<note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration>"
            + "</note></measure><measure>" + daCapoMark
            + "<note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration></note></measure></part>";
    };
    const QByteArray score = "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>"
        + part("P1", fine, daCapo) + part("P2", "", "") + "</score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    ASSERT_EQ(parser.partCount(), 2);
    // Both parts share one time structure of five bars. A part that did not follow the jump would
    // stop after 60 62 64, two bars before the other.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(keysOf(*parser.partSequence(i)), (std::vector<int>{60, 62, 64, 60, 62})) << i;
    EXPECT_EQ(parser.timing()->measureCount(), 5u);
}

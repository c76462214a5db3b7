/*
 * Follows MusicXML notations from the note elements into the parsed events and on to what is
 * heard. The tests on the fixture look at the expression, visual and DOM node data of its eight
 * notes, while the others build small scores in memory so that each case shows its own input.
 * Sound is checked at two stages: TimedNotes gives notes with begin and end in seconds, and
 * Sequencer::synthesize plays the song into a RecordingSynthesizer whose records are then counted
 * or compared. Events are reached through raw pointers, so the parser has to stay in scope while
 * they are used.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/Sequencer.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimedNotes.h>

#include "RecordingSynthesizer.h"

#include <QDomElement>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace Scorebase;
using namespace MusicXMLTest;
using Toneforge::Expression;

namespace {

// The caller passes its own parser in because the returned pointers own nothing. A failed parse
// gives an empty list, which the size assertion after each call turns into a clean stop before a
// note is indexed.
std::vector<NoteSequenceEvent*> readNotations(MusicXMLParser& parser, const MusicXMLParser::Params& params)
{
    if (!parser.parseFile(fixturePath("notations.xml"), params))
        return {};
    return notesOf(*parser.partSequence(0));
}

} // namespace

TEST(MusicXMLNotations, SlursTiesAndOrnaments)
{
    MusicXMLParser parser;
    const auto notes = readNotations(parser, MusicXMLParser::Params());
    ASSERT_EQ(notes.size(), 8u);

    // Without placement a slur goes to the side away from the stem.
    EXPECT_EQ(notes[0]->expression().slur, Expression::SlurAbove);
    EXPECT_EQ(notes[0]->visual().slurBeginNumber, 1);
    // One note can end a slur and begin the next, so the end has fields of its own: notes[1] ends
    // number 1 while its slur field already holds the start of number 2.
    EXPECT_EQ(notes[1]->expression().slurEnd, Expression::SlurEnds);
    EXPECT_EQ(notes[1]->visual().slurEndNumber, 1);
    EXPECT_EQ(notes[1]->expression().slur, Expression::SlurBelow);
    EXPECT_EQ(notes[1]->visual().slurBeginNumber, 2);
    // Notes between the ends are marked too: the second slur runs from notes[1] over notes[2] to
    // notes[3], and the last one carries only the end.
    EXPECT_EQ(notes[2]->expression().slur, Expression::SlurContinue);
    EXPECT_EQ(notes[3]->expression().slur, Expression::NoSlur);
    EXPECT_EQ(notes[3]->expression().slurEnd, Expression::SlurEnds);
    EXPECT_EQ(notes[4]->expression().slur, Expression::NoSlur); // after the slur

    // Ties that reach no note of their key are no ties: the notes sound on their own.
    EXPECT_EQ(notes[1]->expression().tiedEnd, 0);
    EXPECT_EQ(notes[1]->expression().tied, 0);
    EXPECT_EQ(notes[3]->expression().tied, 0);

    EXPECT_EQ(notes[0]->expression().trill, Expression::TrillMark);
    EXPECT_EQ(notes[1]->expression().trill, Expression::TrillWavyContinue);
    EXPECT_EQ(notes[2]->expression().tremoloLines(), 3);
    EXPECT_EQ(notes[2]->expression().tremoloType, Expression::TremoloSingle);
    EXPECT_TRUE(notes[3]->visual().arpeggiate);
}

TEST(MusicXMLNotations, ArticulationsBowingsFingeringsAndStrings)
{
    MusicXMLParser parser;
    const auto notes = readNotations(parser, MusicXMLParser::Params());
    ASSERT_EQ(notes.size(), 8u);
    const NoteSequenceEvent& first = *notes[0];
    // The field is compared with a single character code, so of two articulations one has to win,
    // by rank and not by document order.
    EXPECT_EQ(first.expression().articulation, int32_t(CharAccent)); // before the staccato written first
    EXPECT_EQ(first.expression().technical, int32_t(CharUpBow));
    // Fingerings and strings are indexed lists with separate counts, so the count is checked
    // before entry 0 is read.
    EXPECT_EQ(first.visual().fingeringCount(), 1); // "x" is no finger
    EXPECT_EQ(first.visual().fingerings[0].finger, 3);
    EXPECT_EQ(first.visual().fingerings[0].placement, NoteVisual::PlacementBelow);
    EXPECT_EQ(first.visual().stringCount(), 1);
    EXPECT_EQ(first.visual().strings[0], 2);
    // A tenuto on a note with the stem up is drawn below it.
    EXPECT_EQ(notes[2]->expression().articulation, int32_t(CharTenutoBelow));

    // The event keeps the elements it was read from. A null node would turn into an element with
    // empty tag, text and attributes, so each comparison below also checks that the node is there.
    EventDOMNodes& nodes = notes[0]->domNodes();
    EXPECT_EQ(nodes.node(EventDOMNodes::Technical).toElement().tagName(), QStringLiteral("technical"));
    EXPECT_EQ(nodes.node(EventDOMNodes::TechnicalFingering).toElement().text(), QStringLiteral("3"));
    EXPECT_EQ(nodes.node(EventDOMNodes::TechnicalString).toElement().text(), QStringLiteral("2"));
    EXPECT_EQ(nodes.node(EventDOMNodes::TrillMark).toElement().tagName(), QStringLiteral("trill-mark"));
    // This note has both a slur stop with number 1 and a slur start with number 2; the number
    // tells that the start was kept here.
    EXPECT_EQ(notes[1]->domNodes().node(EventDOMNodes::SlurStart).toElement().attribute(QStringLiteral("number")),
        QStringLiteral("2"));
    // The element stays with the event although SlursTiesAndOrnaments finds tiedEnd 0 on this same
    // note: an unmatched tie is dropped from the expression, not from the nodes.
    EXPECT_EQ(notes[1]->domNodes().node(EventDOMNodes::TieStop).toElement().attribute(QStringLiteral("type")),
        QStringLiteral("stop"));
}

TEST(MusicXMLNotations, FermataHoldsUntilTheNextNote)
{
    MusicXMLParser parser;
    const auto notes = readNotations(parser, MusicXMLParser::Params());
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_TRUE(notes[2]->visual().hasMusicalCharacterAbove(CharFermata));
    // Taking the difference of two positions measures that stretch alone, whatever comes before
    // it.
    SongTimeStructure& timing = *parser.timing();
    ASSERT_EQ(timing.fermataCount(), 1u);
    // At 100 quarters per minute a sixteenth lasts 0.15 s; the held quarter lasts twice as long.
    EXPECT_NEAR(timing.songTimeToSeconds(SongTime(0, 12.0f)) - timing.songTimeToSeconds(SongTime(0, 8.0f)), 1.2, 1e-4);
    // The next four sixteenths take 4 * 0.15 = 0.6 s again, so the hold ends at sixteenth 12 and
    // does not stretch the rest of the bar.
    EXPECT_NEAR(timing.songTimeToSeconds(SongTime(0, 16.0f)) - timing.songTimeToSeconds(SongTime(0, 12.0f)), 0.6, 1e-4);
}

TEST(MusicXMLNotations, ColourNamesTheStringAndHatsMakeHarmonics)
{
    // Zero as string or harmonic means none, as in the grey and black rows.
    struct Expected
    {
        int string;
        int32_t articulation;
        int harmonic;
        int shape;
    };
    // With the option on, a hat is read as a harmonic on the coloured string and the quarter gets
    // a diamond head: one hat gives harmonic 1 here, two hats give harmonic 3.
    const Expected coloured[] = {
        {1, Expression::OneHat, 1, NoteVisual::ShapeBlackDiamond}, // 0, 160, 240 is near the first colour
        {0, 0, 0, NoteVisual::ShapeQuarter}, // grey is near none
        {3, Expression::TwoHats, 3, NoteVisual::ShapeBlackDiamond}, {0, 0, 0, NoteVisual::ShapeQuarter}, // black
    };
    // With the option off the same four notes keep ordinary marks: the single hat is a marcato,
    // the double one a staccatissimo, and no string or harmonic is set.
    const Expected plain[] = {
        {0, int32_t(CharMarcato), 0, NoteVisual::ShapeQuarter},
        {0, 0, 0, NoteVisual::ShapeQuarter},
        {0, int32_t(CharStaccatissimo), 0, NoteVisual::ShapeQuarter},
        {0, 0, 0, NoteVisual::ShapeQuarter},
    };
    for (const bool colouredStrings : {true, false}) {
        SCOPED_TRACE(colouredStrings);
        MusicXMLParser::Params params;
        params.colouredStrings = colouredStrings;
        MusicXMLParser parser;
        const auto notes = readNotations(parser, params);
        ASSERT_EQ(notes.size(), 8u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Expected& expected = colouredStrings ? coloured[i] : plain[i];
            // Row i describes note 4 + i, the second half of the fixture's eight notes.
            const NoteSequenceEvent& note = *notes[size_t(4 + i)];
            EXPECT_EQ(int(note.expression().string), expected.string);
            EXPECT_EQ(note.expression().articulation, expected.articulation);
            EXPECT_EQ(int(note.expression().harmonic), expected.harmonic);
            EXPECT_EQ(note.visual().shape, expected.shape);
        }
    }
}

TEST(MusicXMLNotations, DiamondHeadsOnAStringAreItsHarmonics)
{
    // A violin's first string is E5 (76); the diamond heads above it name the harmonics.
    QByteArray notes;
    // In semitones above 76 these keys lie 12, 7, 5, 4 and 11 higher. The octave, fifth, fourth
    // and major third are the touching points of harmonics 1 to 4; 11 fits none of them and gives
    // 0.
    const char* const steps[][2] = {{"E", "6"}, {"B", "5"}, {"A", "5"}, {"G#", "5"}, {"D#", "6"}};
    for (const auto& step : steps) {
        // The step element takes the letter alone, so a sharp goes into an alter element. For a
        // one-letter name, step[0][1] is the closing null character, which is still inside the
        // string.
        const bool sharp = step[0][1] == '#';
        notes += QByteArray("<note color=\"#00AAFF\"><pitch><step>") + step[0][0] + "</step>"
            + (sharp ? "<alter>1</alter>" : "") + "<octave>" + step[1]
            + "</octave></pitch><duration>1</duration><type>quarter</type><notehead>diamond</notehead></note>";
    }
    // The part name is the only thing here that tells the instrument, and with it the open strings
    // the harmonics are measured from.
    const QByteArray score = "<score-partwise><part-list><score-part id=\"P1\"><part-name>Violin</part-name>"
                             "</score-part></part-list><part id=\"P1\"><measure>"
        + notes + "</measure></part></score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    std::vector<int> harmonics;
    for (const NoteSequenceEvent* note : notesOf(*parser.partSequence(0)))
        harmonics.push_back(note->expression().harmonic);
    EXPECT_EQ(harmonics, (std::vector<int>{1, 2, 3, 4, 0}));
}

namespace {

// Quarter notes of 4/4 at the default 100 quarters a minute (0.6 seconds each); each note is its
// key, its notations and what comes before it in the measure.
QByteArray tieScore(const std::vector<std::tuple<const char*, const char*, const char*>>& notes)
{
    QByteArray measure;
    // The third text goes in front of the note element, as a backup has to stand between notes and
    // not inside one.
    for (const auto& [step, notations, before] : notes)
        measure += QByteArray(before) + "<note><pitch><step>" + step + "</step><octave>4</octave></pitch>"
            + "<duration>1</duration><type>quarter</type><notations>" + notations + "</notations></note>";
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure>"
           "<attributes><divisions>1</divisions></attributes>"
        + measure + "</measure></part></score-partwise>";
}

// A note as heard, not as written: times are in seconds, and a chain of tied notes is one entry.
struct Sounding
{
    int key;
    float begin;
    float end;
};

std::vector<Sounding> timedNotesOf(MusicXMLParser& parser)
{
    TimedNotes timed;
    // After prepare the ties are joined and positions are turned into seconds, so the cases can be
    // compared as plain numbers.
    timed.prepare(parser.partSequence(0), parser.timing(), -1, Voicebook::InstrumentId());
    std::vector<Sounding> result;
    for (size_t i = 0; i < timed.size(); ++i)
        result.push_back({int(timed.note(i).event.noteNumber()), timed.note(i).beginSeconds, timed.note(i).endSeconds});
    return result;
}

} // namespace

TEST(MusicXMLNotations, TiesJoinNotesOfOneVoiceOnly)
{
    const char* const start = "<tied type=\"start\"/>";
    const char* const stop = "<tied type=\"stop\"/>";
    // These strings own the joined text. The table below stores only the pointers from c_str(), so
    // both must stay alive and unchanged while the cases run.
    const std::string startStop = std::string(start) + stop;
    const std::string stopStart = std::string(stop) + start;
    // With divisions 1 this goes back two quarters. After a C and a D that is the start of the
    // measure, so the notes that follow sound against them as another voice.
    const char* const backup = "<backup><duration>2</duration></backup>";
    const struct
    {
        const char* name;
        std::vector<std::tuple<const char*, const char*, const char*>> notes;
        // Entries follow time, not the document: with the backup the written order C, D, C, E is
        // expected as C, C, D, E. At 0.6 s a quarter, three tied quarters are one entry from 0 to
        // 1.8.
        std::vector<Sounding> sounding;
    } cases[] = {
        {"a chain of three, stop before start",
            {{"C", start, ""}, {"C", stopStart.c_str(), ""}, {"C", stop, ""}, {"D", "", ""}},
            {{60, 0.0f, 1.8f}, {62, 1.8f, 2.4f}}},
        {"a chain of three, start before stop",
            {{"C", start, ""}, {"C", startStop.c_str(), ""}, {"C", stop, ""}, {"D", "", ""}},
            {{60, 0.0f, 1.8f}, {62, 1.8f, 2.4f}}},
        {"a tie end with no tie into it sounds", {{"D", "", ""}, {"C", stop, ""}, {"E", "", ""}, {"F", "", ""}},
            {{62, 0.0f, 0.6f}, {60, 0.6f, 1.2f}, {64, 1.2f, 1.8f}, {65, 1.8f, 2.4f}}},
        {"let ring ends no tie", {{"C", "<tied type=\"let-ring\"/>", ""}, {"C", "", ""}, {"D", "", ""}, {"E", "", ""}},
            {{60, 0.0f, 0.6f}, {60, 0.6f, 1.2f}, {62, 1.2f, 1.8f}, {64, 1.8f, 2.4f}}},
        {"no tie into another voice", {{"C", start, ""}, {"D", "", ""}, {"C", stop, backup}, {"E", "", ""}},
            {{60, 0.0f, 0.6f}, {60, 0.0f, 0.6f}, {62, 0.6f, 1.2f}, {64, 0.6f, 1.2f}}},
        {"a tie start into the next note of its key", {{"C", start, ""}, {"C", "", ""}, {"D", "", ""}, {"E", "", ""}},
            {{60, 0.0f, 1.2f}, {62, 1.2f, 1.8f}, {64, 1.8f, 2.4f}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MusicXMLParser parser;
        ASSERT_TRUE(parser.parseXML(tieScore(test.notes), MusicXMLParser::Params()));
        const std::vector<Sounding> sounding = timedNotesOf(parser);
        // A fatal check, because the loop indexes both lists with the same i.
        ASSERT_EQ(sounding.size(), test.sounding.size());
        for (size_t i = 0; i < sounding.size(); ++i) {
            EXPECT_EQ(sounding[i].key, test.sounding[i].key) << i;
            EXPECT_NEAR(sounding[i].begin, test.sounding[i].begin, 1e-4) << i;
            EXPECT_NEAR(sounding[i].end, test.sounding[i].end, 1e-4) << i;
        }
        // The sequencer plays what the ties say: one note-on per sounding note, each ended.
        RecordingSynthesizer synthesizer;
        Sequencer::synthesize(synthesizer, parser.asSong(), 64, 44100.0f, nullptr);
        EXPECT_EQ(int(std::count_if(synthesizer.records.begin(), synthesizer.records.end(),
                      [](const RecordingSynthesizer::Record& r) { return r.on; })),
            int(test.sounding.size()));
        EXPECT_EQ(synthesizer.stillSounding(), 0);
    }
}

TEST(MusicXMLNotations, ColourNamesAStringOnlyWhereThePartHasIt)
{
    // A G4 coloured as the third string: a violin plays its open D string, a flute and a part of no
    // known instrument play what is written.
    const struct
    {
        const char* partName;
        // The key heard: 62 is the open D4, 67 the written G4.
        int sounding;
    } cases[] = {{"Violin", 62}, {"Flute", 67}, {"Part 1", 67}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.partName);
        const QByteArray score = QByteArray("<score-partwise><part-list><score-part id=\"P1\"><part-name>")
            + test.partName
            + "</part-name></score-part></part-list><part id=\"P1\"><measure><attributes><divisions>1</divisions>"
              "</attributes><note color=\"#FF0000\"><pitch><step>G</step><octave>4</octave></pitch>"
              "<duration>4</duration></note></measure></part></score-partwise>";
        MusicXMLParser parser;
        MusicXMLParser::Params params;
        // The colour names a string only with this option on; without it the fixture's coloured
        // notes get string 0.
        params.colouredStrings = true;
        ASSERT_TRUE(parser.parseXML(score, params));
        RecordingSynthesizer synthesizer;
        Sequencer::synthesize(synthesizer, parser.asSong(), 64, 44100.0f, nullptr);
        // Calling front() on an empty vector is undefined, so the test has to stop here if nothing
        // was played.
        ASSERT_FALSE(synthesizer.records.empty());
        EXPECT_EQ(synthesizer.records.front().key, test.sounding);
    }
}

TEST(MusicXMLNotations, TremoloBetweenChordsKeepsTheSecondChordInIt)
{
    // C4+E4 alternate with D4+F4 for a half note; only the first note of each chord carries the
    // tremolo mark. The second chord is the tremolo's other half, not notes of their own.
    const auto chordNote = [](const char* step, bool chord, const char* type) {
        // A null type leaves the notations out altogether, which is how the second note of each
        // chord is written.
        return QByteArray("<note>") + (chord ? "<chord/>" : "") + "<pitch><step>" + step
            + "</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
            + (type ? QByteArray("<notations><ornaments><tremolo type=\"") + type
                        + "\">2</tremolo></ornaments></notations>"
                    : QByteArray())
            + "</note>";
    };
    const QByteArray score = "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure>"
                             "<attributes><divisions>1</divisions></attributes>"
        + chordNote("C", false, "start") + chordNote("E", true, nullptr) + chordNote("D", false, "stop")
        + chordNote("F", true, nullptr) + "</measure></part></score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    std::vector<int> keys;
    for (const Sounding& note : timedNotesOf(parser))
        keys.push_back(note.key);
    // Only the first chord, C4 and E4, is left as timed notes; D4 and F4 must not appear as
    // entries of their own.
    EXPECT_EQ(keys, (std::vector<int>{60, 64}));
    RecordingSynthesizer synthesizer;
    Sequencer::synthesize(synthesizer, parser.asSong(), 64, 44100.0f, nullptr);
    // F4 (65) is the harder case: it has no tremolo mark itself and belongs to the tremolo only
    // through its chord with D4 (62).
    EXPECT_EQ(synthesizer.count(true, 65), 0);
    EXPECT_EQ(synthesizer.count(true, 62), 0);
}

TEST(MusicXMLNotations, TrillOfATransposingPartGoesToTheNextWrittenStep)
{
    // A B-flat trumpet's written D5 with a trill sounds C5, and its trill goes to the written E5,
    // which sounds D5.
    const QByteArray score = "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure>"
                             "<attributes><divisions>1</divisions><key><fifths>0</fifths></key><transpose>"
                             "<diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>"
                             "<note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration>"
                             "<notations><ornaments><trill-mark/></ornaments></notations></note>"
                             "</measure></part></score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    TimedNotes timed;
    timed.prepare(parser.partSequence(0), parser.timing(), -1, Voicebook::InstrumentId());
    // The trill stays one timed note that carries its second key, rather than a row of short
    // notes.
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(int(timed.note(0).event.noteNumber()), 72);
    // Both keys move by the chromatic -2: written D5 is 74 and sounds 72, written E5 is 76 and
    // sounds 74. An untransposed 76 would make the trill a major third wide.
    EXPECT_EQ(timed.note(0).alternateNote, 74);
}

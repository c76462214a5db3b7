// Input made to hurt: it must give a trace and a bounded result, never a crash, a hang or memory
// without bound.

#include "MusicXMLTestSupport.h"

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using namespace Scorebase;
using namespace MusicXMLTest;
using Basalt::Trace;

namespace {

QByteArray onePartScore(const QByteArray& measures)
{
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">" + measures
        + "</part></score-partwise>";
}

const char* const wholeNote = "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>";

// An ending that never ends keeps every backward repeat going back to the first bar, so each one
// would double the part. The first bar holds a chord of the given size.
QByteArray endlessEndingAndRepeats(int chordSize, int repeats)
{
    QByteArray measures = QByteArray("<measure><attributes><divisions>1</divisions></attributes>"
                                     "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>")
        + wholeNote;
    for (int i = 1; i < chordSize; ++i)
        measures += "<note><chord/><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>";
    measures += "</measure>";
    for (int i = 0; i < repeats; ++i) {
        measures += QByteArray("<measure>") + wholeNote
            + "<barline location=\"right\"><repeat direction=\"backward\"/></barline></measure>";
    }
    return onePartScore(measures);
}

} // namespace

TEST(MusicXMLHostileInput, ElementsNestedAMillionLevelsDeepAreRefusedAtOnce)
{
    QByteArray deep;
    for (int i = 0; i < 1000000; ++i)
        deep += "<words>";
    for (int i = 0; i < 1000000; ++i)
        deep += "</words>";
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    EXPECT_FALSE(parser.parseXML(onePartScore("<measure><direction><direction-type>" + deep
                                     + "</direction-type></direction>" + wholeNote + "</measure>"),
        MusicXMLParser::Params()));
    EXPECT_TRUE(traces.contains(Trace::Error, "nested deeper than 256 levels"));
}

TEST(MusicXMLHostileInput, NestingThatOnlyLooksDeepIsRead)
{
    // Tags in comments and character data are no elements, nor is a '>' in an attribute value.
    QByteArray tags;
    for (int i = 0; i < 300; ++i)
        tags += "<a>";
    MusicXMLParser parser;
    EXPECT_TRUE(parser.parseXML(
        onePartScore("<!--" + tags + "--><measure comment=\"a>b\"><![CDATA[" + tags + "]]>" + wholeNote + "</measure>"),
        MusicXMLParser::Params()));
}

TEST(MusicXMLHostileInput, RepeatsWithinRepeatsStopGrowing)
{
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(endlessEndingAndRepeats(1, 40), MusicXMLParser::Params()));
    EXPECT_LE(parser.timing()->measureCount(), 16384u);
    EXPECT_GE(parser.timing()->measureCount(), 8192u);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Not repeating bars"));
}

TEST(MusicXMLHostileInput, ThousandsOfRepeatsBeyondTheBoundAreRefusedAtOnce)
{
    // Every repeat after the part reached its bound would copy the whole part again.
    const int repeats = 4000;
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(endlessEndingAndRepeats(60, repeats), MusicXMLParser::Params()));
    EXPECT_LE(parser.timing()->measureCount(), 16384u + repeats);
    EXPECT_LE(parser.partSequence(0)->sequenceEventCount(), 1000000u + 2u * repeats);
    EXPECT_EQ(traces.count(Trace::Warning, "Not repeating bars"), 1) << traces.dump().left(2000).constData();
}

TEST(MusicXMLHostileInput, StaffNumbersBelowTheFirstStaffReadAsTheFirst)
{
    struct Case
    {
        const char* staff;
        int expected;
    };
    const Case cases[] = {{"-2147483648", 0}, {"-1", 0}, {"0", 0}, {"1", 0}, {"2", 1}};
    for (const Case& c : cases) {
        MusicXMLParser parser;
        const QByteArray note = QByteArray("<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration>"
                                           "<staff>")
            + c.staff + "</staff></note>";
        ASSERT_TRUE(parser.parseXML(onePartScore("<measure><attributes><divisions>1</divisions><staves>2</staves>"
                                                 "</attributes>"
                                        + note + "</measure>"),
            MusicXMLParser::Params()))
            << c.staff;
        const std::vector<NoteSequenceEvent*> notes = notesOf(*parser.partSequence(0));
        ASSERT_EQ(notes.size(), 1u) << c.staff;
        EXPECT_EQ(notes[0]->visual().staff, c.expected) << c.staff;
    }
}

TEST(MusicXMLHostileInput, AJumpInEveryBarStopsJumping)
{
    // Each da capo would play the whole part again; only the first few are taken.
    QByteArray measures
        = QByteArray("<measure><attributes><divisions>1</divisions></attributes>") + wholeNote + "</measure>";
    for (int i = 0; i < 5000; ++i)
        measures += QByteArray("<measure><sound dacapo=\"yes\"/>") + wholeNote + "</measure>";
    measures += QByteArray("<measure>") + wholeNote
        + "<barline location=\"right\"><repeat direction=\"backward\" times=\"1000000\"/></barline></measure>";
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(onePartScore(measures), MusicXMLParser::Params()));
    EXPECT_LE(parser.timing()->measureCount(), 16384u + 5002u);
    EXPECT_EQ(traces.count(Trace::Warning, "Not taking the jump"), 1);
}

/*
 * Reads one fixture of seventeen notes and four rests and checks what the parser makes of it, from
 * positions and lengths to chords, grace notes, tuplets, beams, heads and rests. SetUp parses the
 * file afresh for each test and gathers the two lists that the tests index. The order of the notes
 * is spelled out in TimesKeysAndLengths, so a note added to the fixture or taken from it shifts
 * the indexes used in the other tests.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/MusicXMLParser.h>
#include <Toneforge/Volume.h>

#include <QDomElement>

#include <gtest/gtest.h>

using namespace Scorebase;
using namespace MusicXMLTest;
using Toneforge::Expression;

namespace {

class MusicXMLNotes : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests may index
    // m_notes up to 16 without a check of their own.
    void SetUp() override
    {
        ASSERT_TRUE(m_parser.parseFile(fixturePath("notes.xml"), MusicXMLParser::Params()));
        m_notes = notesOf(*m_parser.partSequence(0));
        m_rests = restsOf(*m_parser.partSequence(0));
        ASSERT_EQ(m_notes.size(), 17u);
    }

    // Declared before the lists so that it is destroyed after them; their raw pointers lead to
    // events reached through this parser.
    MusicXMLParser m_parser;
    std::vector<NoteSequenceEvent*> m_notes;
    std::vector<RestSequenceEvent*> m_rests;
};

} // namespace

TEST_F(MusicXMLNotes, TimesKeysAndLengths)
{
    // Each entry is bar, whole sixteenth and key, with bars counted from 0. Fractions are cut off:
    // the third triplet eighth at 8/3 shows as 1:2, hence the separate check of an exact position
    // below.
    const std::vector<std::string> expected = {"0:0 60", "0:0 64", "0:0 67", "0:4 62", "0:4 65", "0:12 65", "1:0 76",
        "1:1 76", "1:2 76", "1:4 76", "1:6 76", "1:7 76", "1:8 76", "2:0 73", "2:8 71", "4:0 64", "4:4 71"};
    EXPECT_EQ(noteTimes(*m_parser.partSequence(0)), expected);
    // Three eighths in the time of two last 2 * 2/3 = 4/3 sixteenths each, so the second begins
    // there.
    EXPECT_FLOAT_EQ(m_notes[7]->beginTime().sixteenth, 4.0f / 3.0f); // a triplet eighth
    EXPECT_FLOAT_EQ(m_notes[4]->durationSixteenths(), 8.0f);
    EXPECT_FLOAT_EQ(m_notes[13]->durationSixteenths(), 4.0f); // written as 12.0 divisions
    EXPECT_FLOAT_EQ(m_notes[0]->velocity(), Toneforge::volumeToVelocity(Toneforge::VolumeMf));
}

TEST_F(MusicXMLNotes, ChordNotesFollowTheirFirstNote)
{
    const NoteSequenceEvent& base = *m_notes[0];
    EXPECT_TRUE(base.visual().hasChordNotes);
    for (int i : {1, 2}) {
        // Chord notes point to their first note by its id, while the first note only carries a
        // flag.
        EXPECT_EQ(m_notes[i]->visual().chordBaseId, base.id().value()) << i;
        EXPECT_EQ(m_notes[i]->visual().stem, NoteVisual::StemUp) << i; // written down
    }
    // The slur written on the third note starts at the chord's first note, element and all.
    EXPECT_EQ(base.expression().slur, Expression::SlurAbove);
    EXPECT_EQ(base.visual().slurBeginNumber, 1);
    // The slur is moved, not copied: number 0 and the null node below show that the third note no
    // longer starts one.
    EXPECT_EQ(m_notes[2]->visual().slurBeginNumber, 0);
    EXPECT_EQ(m_notes[0]->domNodes().node(EventDOMNodes::SlurStart).toElement().tagName(), QStringLiteral("slur"));
    EXPECT_TRUE(m_notes[2]->domNodes().node(EventDOMNodes::SlurStart).isNull());
    // Every note up to the slur's end lies under it.
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(m_notes[i]->expression().slur, Expression::SlurContinue) << i;
    EXPECT_EQ(m_notes[5]->expression().slur, Expression::NoSlur);
    EXPECT_EQ(m_notes[5]->expression().slurEnd, Expression::SlurEnds);
}

TEST_F(MusicXMLNotes, GraceNoteHandsItsTrillToTheNextNoteAndTiesConnect)
{
    const NoteSequenceEvent& grace = *m_notes[3];
    EXPECT_TRUE(grace.visual().grace);
    EXPECT_TRUE(grace.visual().graceSlash);
    // The grace note takes no time, so it shares position 0:4 with the note after it, though it is
    // still drawn as an eighth.
    EXPECT_FLOAT_EQ(grace.durationSixteenths(), 0.0f);
    EXPECT_EQ(grace.visual().shape, NoteVisual::ShapeEighth);
    EXPECT_EQ(grace.expression().trill, 0);
    EXPECT_EQ(m_notes[4]->expression().trill, Expression::TrillMark);
    // The tie holds because the notes meet: key 65 begins at 0:4, lasts 8 sixteenths and ends at
    // 0:12, where the next 65 begins.
    EXPECT_EQ(m_notes[4]->expression().tied, 1);
    EXPECT_EQ(m_notes[5]->expression().tiedEnd, 1);
}

TEST_F(MusicXMLNotes, TupletsAndBeams)
{
    const NoteVisual& first = m_notes[6]->visual();
    EXPECT_EQ(first.tupletActualNotes, 3);
    EXPECT_TRUE(first.hasTupletInfo(NoteVisual::TupletStart));
    EXPECT_TRUE(first.hasTupletInfo(NoteVisual::TupletBracket));
    EXPECT_EQ(first.tupletPlacement, NoteVisual::PlacementAbove);
    EXPECT_TRUE(first.hasBeamBegin(0));
    EXPECT_TRUE(m_notes[7]->visual().hasBeamContinue(0));
    // Where the tuplet ends inside the beam, the beam is broken: the last triplet ends it and the
    // plain eighth begins it again.
    const NoteVisual& lastTriplet = m_notes[8]->visual();
    EXPECT_TRUE(lastTriplet.hasTupletInfo(NoteVisual::TupletStop));
    EXPECT_FALSE(lastTriplet.hasBeamContinue(0));
    EXPECT_TRUE(lastTriplet.hasBeamEnd(0));
    EXPECT_EQ(m_notes[9]->visual().tupletActualNotes, 0);
    // The argument is the beam level, from 0. This eighth stands alone between the tuplet and the
    // beam that begins on the next note, so it gets a hook.
    EXPECT_TRUE(m_notes[9]->visual().hasBeamForwardHook(0));
    EXPECT_TRUE(m_notes[10]->visual().hasBeamBegin(0));
    EXPECT_TRUE(m_notes[10]->visual().hasBeamForwardHook(1));
    EXPECT_TRUE(m_notes[11]->visual().hasBeamEnd(0));
    EXPECT_TRUE(m_notes[11]->visual().hasBeamBackwardHook(1));
    EXPECT_TRUE(m_notes[12]->visual().dotted);
    // A quarter of 4 sixteenths plus its dot of 2; from 1:8 it reaches 1:14, where the first rest
    // begins.
    EXPECT_FLOAT_EQ(m_notes[12]->durationSixteenths(), 6.0f);
}

TEST_F(MusicXMLNotes, AccidentalsHeadsAndVisibility)
{
    EXPECT_EQ(m_notes[13]->visual().accidental, NoteVisual::AccidentalSharp);
    EXPECT_EQ(m_notes[13]->visual().alter, 1);
    EXPECT_EQ(m_notes[14]->visual().shape, NoteVisual::ShapeWhiteDiamond); // a half note
    // A hidden note keeps its place in the list, its key and its length; only the print flag
    // changes.
    EXPECT_FALSE(m_notes[14]->visual().printObject);
    EXPECT_TRUE(m_notes[13]->visual().printObject);
    EXPECT_EQ(m_notes[15]->visual().shape, NoteVisual::ShapeX);
    // Its key is 71 at 4:4, which is B4, the middle line in the treble clef.
    EXPECT_EQ(m_notes[16]->visual().shape, NoteVisual::ShapeX); // no display position: the middle line
}

TEST_F(MusicXMLNotes, RestsWithAndWithoutType)
{
    struct Expected
    {
        SongTime begin;
        int shape;
        float sixteenths;
    };
    // Where the type is missing the shape follows from the length: 4 sixteenths give a quarter
    // rest, 16 a whole one.
    const Expected expected[] = {
        {SongTime(1, 14.0f), NoteVisual::ShapeEighth, 2.0f},
        {SongTime(2, 4.0f), NoteVisual::ShapeQuarter, 4.0f}, // no type
        {SongTime(3, 0.0f), NoteVisual::ShapeWhole, 16.0f}, // a full bar, no type
        {SongTime(4, 8.0f), NoteVisual::ShapeHalf, 8.0f},
    };
    ASSERT_EQ(m_rests.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_rests[i]->beginTime(), expected[i].begin);
        // Rests use the note shapes with the restShape bits added, so a plain note shape would not
        // match.
        EXPECT_EQ(m_rests[i]->visual().shape, NoteVisual::restShape | expected[i].shape);
        EXPECT_FLOAT_EQ(m_rests[i]->durationSixteenths(), expected[i].sixteenths);
    }
}

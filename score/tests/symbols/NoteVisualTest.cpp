/*
 * Exercises the drawing data of a single note: its head, rest or flag symbol, its beams, and the
 * small fixed sets of fingerings, strings and symbols above it. Symbols are derived from the shape
 * and stem fields when asked for, so tests may set these fields directly. Beams are kept as one
 * bit per level, and hooks follow from combinations of the begin, continue and end bits. The fixed
 * sets differ in what happens when they are full, and the tests hold each to its own rule.
 */
#include <Scorebase/NoteVisual.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Scorebase::MusicalCharacter;
using Scorebase::NoteVisual;

TEST(NoteVisual, ShapeAndFlagCharacters)
{
    struct Case
    {
        // A plain integer, because rests combine restShape with a length and because the table
        // also holds a value that is no shape at all.
        int32_t shape;
        NoteVisual::Stem stem;
        uint32_t head;
        uint32_t flag;
    };
    // Shapes from the eighth down to the 64th share the quarter's head and differ in their flag.
    // The stem picks the flag's direction, and without a stem an eighth takes the same flag as
    // with an upward one. Rests have no flag even when a stem is set, and restShape without a
    // length has no symbol.
    const Case cases[] = {
        {NoteVisual::ShapeNone, NoteVisual::StemNone, 0, 0},
        {NoteVisual::Shape64th, NoteVisual::StemUp, 0x1D158, 0xE246},
        {NoteVisual::Shape32nd, NoteVisual::StemDown, 0x1D158, 0xE245},
        {NoteVisual::Shape16th, NoteVisual::StemDown, 0x1D158, 0xE243},
        {NoteVisual::ShapeEighth, NoteVisual::StemUp, 0x1D158, 0xE240},
        {NoteVisual::ShapeEighth, NoteVisual::StemNone, 0x1D158, 0xE240},
        {NoteVisual::ShapeQuarter, NoteVisual::StemUp, 0x1D158, 0},
        {NoteVisual::ShapeHalf, NoteVisual::StemDown, 0xE0A3, 0},
        {NoteVisual::ShapeWhole, NoteVisual::StemNone, 0xE0A2, 0},
        {NoteVisual::ShapeBlackDiamond, NoteVisual::StemUp, 0xE0DC, 0},
        {NoteVisual::ShapeWhiteDiamond, NoteVisual::StemUp, 0xE0DE, 0},
        {NoteVisual::ShapeX, NoteVisual::StemUp, 0x1D143, 0},
        {NoteVisual::restShape | NoteVisual::Shape64th, NoteVisual::StemNone, 0x1D141, 0},
        {NoteVisual::restShape | NoteVisual::ShapeEighth, NoteVisual::StemUp, 0x1D13E, 0},
        {NoteVisual::restShape | NoteVisual::ShapeWhole, NoteVisual::StemNone, 0x1D13B, 0},
        {11, NoteVisual::StemUp, 0, 0},
        {NoteVisual::restShape, NoteVisual::StemUp, 0, 0},
    };
    for (const Case& c : cases) {
        NoteVisual visual;
        visual.shape = c.shape;
        visual.stem = c.stem;
        EXPECT_EQ(visual.shapeCharacter(), c.head) << std::hex << c.shape;
        EXPECT_EQ(visual.flagCharacter(), c.flag) << std::hex << c.shape;
        EXPECT_EQ(visual.hasFlag(), c.flag != 0) << std::hex << c.shape;
        EXPECT_EQ(visual.isRest(), (c.shape & NoteVisual::restShape) != 0);
    }
}

TEST(NoteVisual, OnlyQuarterAndHalfHeadsTurnToDiamonds)
{
    struct Case
    {
        int32_t before;
        int32_t after;
    };
    // The eighth keeps its shape although it is drawn with the same head as the quarter: the
    // conversion goes by shape, not by head symbol.
    const Case cases[] = {{NoteVisual::ShapeQuarter, NoteVisual::ShapeBlackDiamond},
        {NoteVisual::ShapeHalf, NoteVisual::ShapeWhiteDiamond}, {NoteVisual::ShapeWhole, NoteVisual::ShapeWhole},
        {NoteVisual::ShapeEighth, NoteVisual::ShapeEighth}};
    for (const Case& c : cases) {
        NoteVisual visual;
        visual.shape = c.before;
        visual.convertNoteheadToDiamond();
        EXPECT_EQ(visual.shape, c.after);
        EXPECT_EQ(visual.isDiamondShape(),
            c.after == NoteVisual::ShapeBlackDiamond || c.after == NoteVisual::ShapeWhiteDiamond);
    }
    NoteVisual whole;
    whole.shape = NoteVisual::ShapeWhole;
    EXPECT_TRUE(whole.isWideNote());
    EXPECT_STREQ(NoteVisual::stemStr(NoteVisual::StemDown), "down");
    // A stem value outside the enumeration still has to give a printable text.
    EXPECT_STREQ(NoteVisual::stemStr(NoteVisual::Stem(7)), "unknown");
}

TEST(NoteVisual, BeamLevelsAndHooks)
{
    // A level that begins and ends on the same note is a forward hook. Level 1 is bit 1, hence the
    // mask 0x02 in partialBeams.
    NoteVisual hook;
    hook.addBeamBegin(1);
    hook.addBeamEnd(1);
    EXPECT_TRUE(hook.hasBeamForwardHook(1));
    EXPECT_FALSE(hook.hasBeamBackwardHook(1));
    EXPECT_EQ(hook.partialBeams(), 0x02);
    EXPECT_EQ(hook.maxBeamBegin(), 1);
    EXPECT_TRUE(hook.allBeamsEnd());

    NoteVisual backward;
    // Levels 0 and 1 both continue. Ending level 1 on top of its continue bit makes it a backward
    // hook, which is how it is told apart from the forward one.
    backward.beamContinue = 0x03;
    backward.addBeamEnd(1);
    EXPECT_TRUE(backward.hasBeamBackwardHook(1));
    EXPECT_FALSE(backward.allBeamsEnd()); // level 0 continues while level 1 ends
    // Only level 1 is left after this, and it has its end bit, so no beam runs on.
    backward.removeBeamContinue(0);
    EXPECT_TRUE(backward.allBeamsEnd());

    NoteVisual none;
    EXPECT_FALSE(none.hasBeams());
    // A note without beams does not count as one whose beams all end, and -1 marks the absence of
    // a highest level, since 0 is a valid one.
    EXPECT_FALSE(none.allBeamsEnd());
    EXPECT_EQ(none.maxBeamBegin(), -1);
    none.addBeamBegin(8); // beyond the eight levels: ignored, not undefined
    none.addBeamBegin(-1);
    EXPECT_FALSE(none.hasBeams());
    // Level 7 is the highest of the eight and must still be accepted.
    none.addBeamBegin(7);
    EXPECT_EQ(none.maxBeamBegin(), 7);
}

TEST(NoteVisual, FingeringsFillFiveSlots)
{
    NoteVisual visual;
    for (int finger = 0; finger < 5; ++finger)
        visual.addFingering(finger, NoteVisual::PlacementAbove, 0xFF00FF00u);
    TraceCapture capture;
    // With the slots full the sixth fingering is dropped and reported. The last slot therefore
    // keeps its placement above.
    visual.addFingering(4, NoteVisual::PlacementBelow, 0);
    EXPECT_TRUE(capture.contains(Trace::Error, "NoteVisual::addFingering # MaxFingerings reached, could not fit 4"));
    EXPECT_EQ(visual.fingeringCount(), 5);
    EXPECT_EQ(visual.fingerings[4].placement, NoteVisual::PlacementAbove);
    EXPECT_TRUE(visual.hasFingering(3));
    // An empty slot holds -1, so searching for -1 finds something only while a slot is free: not
    // here, but again after clearing.
    EXPECT_FALSE(visual.hasFingering(-1));
    visual.clearFingerings();
    EXPECT_EQ(visual.fingeringCount(), 0);
    EXPECT_TRUE(visual.hasFingering(-1));
}

TEST(NoteVisual, StringsAndSymbolsAbove)
{
    NoteVisual visual;
    EXPECT_EQ(visual.stringCount(), 0);
    visual.addString(3);
    EXPECT_EQ(visual.stringCount(), 1);
    visual.addString(3);
    visual.addString(4); // a third overwrites the second
    // The first string stays and the latest takes the second slot, so the count remains 2.
    EXPECT_EQ(visual.strings[0], 3);
    EXPECT_EQ(visual.strings[1], 4);
    EXPECT_EQ(visual.stringCount(), 2);
    visual.clearStrings();
    EXPECT_EQ(visual.stringCount(), 0);

    // Six symbols are offered for five places. Unlike the strings, the extra one is dropped and
    // the earlier ones are kept.
    for (int i = 0; i < 6; ++i)
        visual.addMusicalCharacterAbove(MusicalCharacter(Scorebase::CharFermata + uint32_t(i)));
    EXPECT_EQ(visual.musicalCharacterCount(), 5);
    EXPECT_TRUE(visual.hasMusicalCharacterAbove(Scorebase::CharFermata));
    EXPECT_FALSE(visual.hasMusicalCharacterAbove(MusicalCharacter(Scorebase::CharFermata + 5u)));

    NoteVisual tuplet;
    tuplet.addTupletInfo(NoteVisual::TupletStart);
    tuplet.addTupletInfo(NoteVisual::TupletBracket);
    EXPECT_TRUE(tuplet.hasTupletInfo(NoteVisual::TupletBracket));
    EXPECT_FALSE(tuplet.hasTupletInfo(NoteVisual::TupletStop));
}

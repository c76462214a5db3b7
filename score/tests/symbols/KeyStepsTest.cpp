/*
 * Checks how notes are placed on a staff: the step a key lands on, the accidental it carries and
 * the key that follows it on the next line or space. Small helpers calculate a table for one key
 * signature and read an entry from it, and the tests hold these entries against fixed cases or
 * general rules such as seven steps to the octave. Steps count letters, not semitones, upwards
 * from a reference key or from the bottom key of a clef. The table is calculated first, and
 * lookups and offsets then work on that result.
 */
#include <Scorebase/KeySteps.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <vector>

using KorvTest::TraceCapture;
using Scorebase::Clef;
using Scorebase::KeyStep;
using Scorebase::KeySteps;
using Scorebase::NoteVisual;

namespace {

// Positive fifths are sharps and negative ones flats. The default reference 64 is an E, so step 0
// is the line of that E unless a test passes another key.
KeySteps stepsFor(int fifths, int reference = 64)
{
    KeySteps steps;
    steps.calculateSteps(fifths, reference);
    return steps;
}

// Preference 0 asks for the key's own entry, so no neighbour's spelling can slip into the
// comparison.
KeyStep entry(const KeySteps& steps, int key)
{
    return steps.stepsForKey(key, 0);
}

} // namespace

TEST(KeySteps, SpellsNotesAndMarksTheLettersOfTheKey)
{
    struct Case
    {
        int fifths;
        int key;
        int step;
        NoteVisual::Accidental accidental;
        // Set on the natural key whose letter the signature alters. In D major (2 fifths) key 65
        // is F natural and carries the sharp mark here, while key 66, the F sharp of the scale,
        // has its sharp in accidental and no mark.
        NoteVisual::Accidental keyAccidental;
    };
    const auto none = NoteVisual::AccidentalNone;
    const auto sharp = NoteVisual::AccidentalSharp;
    const auto flat = NoteVisual::AccidentalFlat;
    // The outer keys show the counting: 64 is five octaves and a third above key 0, so key 0 lies
    // 5 * 7 + 2 = 37 steps below it. Key 127 is a G, again five octaves and two letters away,
    // which gives +37.
    const Case cases[] = {
        {0, 64, 0, none, none},
        {0, 65, 1, none, none},
        {0, 67, 2, none, none},
        {0, 66, 1, sharp, none},
        {0, 60, -2, none, none},
        {0, 76, 7, none, none},
        {2, 66, 1, sharp, none},
        {2, 61, -2, sharp, none},
        {2, 65, 1, none, sharp},
        {2, 60, -2, none, sharp},
        {2, 67, 2, none, none},
        {-3, 70, 4, flat, none},
        {-3, 71, 4, none, flat},
        {-3, 64, 0, none, flat},
        {-3, 69, 3, none, flat},
        {-3, 62, -1, none, none},
        {-3, 61, -1, flat, none},
        {7, 71, 4, none, sharp},
        {-7, 65, 1, none, flat},
        {0, 0, -37, none, none},
        {0, 127, 37, none, none},
    };
    for (const Case& c : cases) {
        const KeyStep keyStep = entry(stepsFor(c.fifths), c.key);
        EXPECT_EQ(keyStep.step, c.step) << c.fifths << " " << c.key;
        EXPECT_EQ(keyStep.accidental, c.accidental) << c.fifths << " " << c.key;
        EXPECT_EQ(keyStep.keyAccidental, c.keyAccidental) << c.fifths << " " << c.key;
        // Only the note's own accidental counts here. A key mark alone, as for key 65 with 2
        // fifths, must leave hasAccidental false.
        EXPECT_EQ(keyStep.hasAccidental(), c.accidental != none);
    }
}

TEST(KeySteps, OctavesAreSevenStepsApartInEveryKey)
{
    for (int fifths = -7; fifths <= 7; ++fifths) {
        const KeySteps steps = stepsFor(fifths);
        // The bound is on key + 12, so the upper key of the pair stays inside the table.
        for (int key = 0; key + 12 < KeySteps::noteCount; ++key)
            ASSERT_EQ(entry(steps, key + 12).step, entry(steps, key).step + 7) << fifths << " " << key;
    }
}

TEST(KeySteps, NextLineWalksTheMajorScaleOfEveryKey)
{
    const int majorScale[7] = {2, 2, 1, 2, 2, 2, 1};
    for (int fifths = -7; fifths <= 7; ++fifths) {
        const KeySteps steps = stepsFor(fifths);
        // Each fifth is 7 semitones. The remainder is negative for flat keys, so 12 is added and
        // the remainder taken again: -1 gives -7, then 5, and the tonic is 65, an F.
        const int tonic = 60 + ((fifths * 7) % 12 + 12) % 12;
        int key = tonic;
        for (int degree = 0; degree < 7; ++degree) {
            const int next = steps.noteOnNextLine(key);
            ASSERT_EQ(next - key, majorScale[degree]) << "fifths " << fifths << " from " << key;
            // Each result is the next starting point, so one wrong step would also shift the
            // degrees after it.
            key = next;
        }
        EXPECT_EQ(key, tonic + 12);
    }
}

TEST(KeySteps, NextLineOfNotesOutsideTheScaleAndAtTheTop)
{
    struct Case
    {
        int fifths;
        int key;
        int next;
    };
    // The result depends on the letter, not on a fixed distance: from 69 the next line is B
    // natural (71) in C major but B flat (70) with one flat. Results above 127 stop at 127, and
    // 127 itself stays where it is.
    const Case cases[] = {
        {0, 69, 71}, {-1, 69, 70}, {2, 64, 66}, {0, 71, 72}, {0, 61, 62}, // C sharp trills to D
        {2, 65, 67}, // F natural in D major trills to G, not to F sharp
        {0, 125, 127}, {0, 126, 127}, {0, 127, 127}, {7, 125, 126}, // E sharp 9 to F sharp 9
        {3, 125, 127}, // F natural 9 would go to G sharp 9, above the range
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepsFor(c.fifths).noteOnNextLine(c.key), c.next) << c.fifths << " " << c.key;
}

TEST(KeySteps, NextLineDoesNotDependOnTheReference)
{
    // The reference moves notes up or down the staff but does not change their letters, so both
    // tables must agree for each key.
    for (int fifths : {-6, -1, 0, 3}) {
        const KeySteps low = stepsFor(fifths, 43);
        const KeySteps high = stepsFor(fifths, 77);
        for (int key = 0; key < KeySteps::noteCount; ++key)
            ASSERT_EQ(low.noteOnNextLine(key), high.noteOnNextLine(key)) << fifths << " " << key;
    }
}

TEST(KeySteps, PreferredSpellingTakesANaturalNeighbour)
{
    struct Case
    {
        int key;
        int preference;
        int expectedEntry;
    };
    // A preference of -1 takes the entry of the key above and +1 that of the key below, which
    // reads 61 as a flattened D or a raised C. It applies only if that neighbour exists and has no
    // accidental; otherwise, and for 0 or 2, the key keeps its own entry.
    const Case cases[] = {
        {61, -1, 62},
        {61, 1, 60},
        {62, 1, 62}, // 61 has an accidental
        {62, -1, 62}, // 63 has an accidental
        {64, -1, 65}, // F flat
        {60, 1, 59}, // B sharp
        {61, 0, 61},
        {61, 2, 61},
        {0, 1, 0},
        {127, -1, 127},
    };
    const KeySteps steps = stepsFor(0);
    for (const Case& c : cases) {
        const KeyStep got = steps.stepsForKey(c.key, c.preference);
        const KeyStep expected = entry(steps, c.expectedEntry);
        EXPECT_EQ(got.step, expected.step) << c.key << " " << c.preference;
        EXPECT_EQ(got.accidental, expected.accidental) << c.key << " " << c.preference;
    }
    // The accidental constants work as preferences too: flat selects the key above and sharp the
    // key below, while natural leaves the sharp spelling of 61 alone.
    EXPECT_EQ(steps.stepsForKey(61, NoteVisual::AccidentalFlat).step, entry(steps, 62).step);
    EXPECT_EQ(steps.stepsForKey(61, NoteVisual::AccidentalSharp).step, entry(steps, 60).step);
    EXPECT_EQ(steps.stepsForKey(61, NoteVisual::AccidentalNatural).accidental, NoteVisual::AccidentalSharp);
}

TEST(KeySteps, ClefsPutStepZeroOnTheirBottomOrSecondLine)
{
    struct Case
    {
        Clef clef;
        Clef clef2;
        // Lowest key first, because the check below the loop steps down from the front. Two keys
        // are listed where a natural and its sharp share the step, as with 43 and 44; 47 stands
        // alone because 48 is already a C.
        std::vector<int> keysOnStepZero;
    };
    const Case cases[] = {
        {Scorebase::ClefTreble, Scorebase::ClefNone, {64}},
        {Scorebase::ClefOttavaBassa, Scorebase::ClefNone, {64}},
        {Scorebase::ClefPercussion, Scorebase::ClefNone, {64}},
        {Scorebase::ClefBass, Scorebase::ClefNone, {43, 44}},
        {Scorebase::ClefAlto, Scorebase::ClefNone, {53, 54}},
        {Scorebase::ClefTreble, Scorebase::ClefTreble, {67, 68}},
        {Scorebase::ClefBass, Scorebase::ClefBass, {47}},
        {Scorebase::ClefAlto, Scorebase::ClefAlto, {57, 58}},
        {Scorebase::ClefNone, Scorebase::ClefNone, {64}},
    };
    for (const Case& c : cases) {
        KeySteps steps;
        steps.calculateStepsFromClefs(0, c.clef, c.clef2);
        for (int key : c.keysOnStepZero)
            EXPECT_EQ(entry(steps, key).step, 0) << int(c.clef) << " " << int(c.clef2) << " " << key;
        // The key just below must fall on another step, which proves that the listed front key is
        // where step 0 begins.
        EXPECT_NE(entry(steps, c.keysOnStepZero.front() - 1).step, 0);
    }
}

TEST(KeySteps, OttavaBassaDrawsWrittenKeysWhereTheTrebleClefDoes)
{
    // Notes are placed by their written keys; the octave clef only adds its mark.
    KeySteps treble;
    treble.calculateStepsFromClefs(0, Scorebase::ClefTreble, Scorebase::ClefNone);
    KeySteps ottavaBassa;
    ottavaBassa.calculateStepsFromClefs(0, Scorebase::ClefOttavaBassa, Scorebase::ClefNone);
    for (int writtenKey : {60, 64, 71, 77, 52})
        EXPECT_EQ(entry(ottavaBassa, writtenKey).step, entry(treble, writtenKey).step) << writtenKey;
}

TEST(KeySteps, OffsetMovesEveryStep)
{
    KeySteps steps = stepsFor(0);
    // The offset is added to the calculated steps: 64 goes from 0 to -3, and 67 from 2 to -1.
    steps.offsetAllSteps(-3);
    EXPECT_EQ(entry(steps, 64).step, -3);
    EXPECT_EQ(entry(steps, 67).step, -1);
}

TEST(KeySteps, KeysBeyondSevenAccidentalsAndWildNotesAreClamped)
{
    // The capture has to exist before the first call whose trace is checked further down.
    TraceCapture capture;
    const KeySteps many = stepsFor(9);
    const KeySteps seven = stepsFor(7);
    for (int key = 0; key < KeySteps::noteCount; ++key)
        ASSERT_EQ(entry(many, key).keyAccidental, entry(seven, key).keyAccidental);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Warning, "9 fifths"));
    // -12 is held at -7, where each letter is flat, so the B at 59 carries the flat mark.
    EXPECT_EQ(entry(stepsFor(-12), 59).keyAccidental, NoteVisual::AccidentalFlat);

    // The reference 500 is held at 127, which therefore becomes step 0. In the same way -5 counts
    // as key 0, whose next line is the D at 2, and 200 counts as 127.
    const KeySteps steps = stepsFor(0, 500);
    EXPECT_EQ(entry(steps, 127).step, 0);
    EXPECT_EQ(steps.noteOnNextLine(-5), 2);
    EXPECT_EQ(steps.stepsForKey(200, 0).step, 0);
    // The reference 500 and the notes -5 and 200 are the values outside the range. The count is a
    // lower bound, so additional messages do not fail the test.
    EXPECT_GE(capture.count(Basalt::Trace::Error, "outside the note range"), 3);
}

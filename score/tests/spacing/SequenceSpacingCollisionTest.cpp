/*
 * Checks how SequenceSpacing shifts note heads that would collide at one song time: seconds inside
 * a chord, and chords of two takes on one staff. The tests put notes at 0:0, run
 * calculateLocations, and read the shifts back from the main column of that time. Shifts are in
 * pixels and column extents in units of 30 px, so 18 px go with 0.6 units. Further tests cover
 * repeated layout, the limit on chords moved together, and lookups in a column.
 */
#include "LayoutFixtures.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/SequenceSpacing.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <vector>

using namespace LayoutFixtures;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Params = SequenceSpacing::Params;

namespace {

struct ChordNote
{
    int noteNumber;
    int alter = 0;
};

// One chord at 0:0; the first note carries the chord, the others name it.
std::vector<std::shared_ptr<NoteSequenceEvent>> addChord(
    SequenceTrack& track, const std::vector<ChordNote>& notes, NoteVisual::Stem stem)
{
    std::vector<std::shared_ptr<NoteSequenceEvent>> chord;
    for (const ChordNote& c : notes) {
        NoteVisual visual = visualOn(0, stem);
        visual.alter = c.alter;
        // This line and the next read chord before push_back: it is empty just for the first note,
        // which becomes the base. The later notes need the id of that base, which it has because
        // addNote has already put it into the track.
        visual.hasChordNotes = chord.empty();
        visual.chordBaseId = chord.empty() ? 0 : chord.front()->id().value();
        chord.push_back(addNote(track, SongTime(0, 0.0f), 4.0f, c.noteNumber, visual));
    }
    return chord;
}

// Call this only after a layout that has an item at 0:0. The reference points into the spacing and
// must not outlive it.
const SequenceSpacing::Vertical& mainColumn(const SequenceSpacing& spacing)
{
    return spacing.itemBySongTime(SongTime(0, 0.0f))->main;
}

float offsetOf(const SequenceSpacing& spacing, const std::shared_ptr<NoteSequenceEvent>& note)
{
    const SequenceSpacing::EventDetails* details = mainColumn(spacing).details(note.get());
    // NaN compares equal to nothing, so an equality check on a note without an entry fails instead
    // of passing as 0.
    return details ? details->offsetPixels : NAN;
}

} // namespace

TEST(SequenceSpacingCollisions, SecondsInAChordMoveEveryOtherNoteAcrossTheStem)
{
    struct Case
    {
        const char* name;
        std::vector<ChordNote> notes;
        NoteVisual::Stem stem;
        std::vector<float> offsets;
        bool flippedLeft;
        bool flippedRight;
    };
    const auto up = NoteVisual::StemUp;
    const auto down = NoteVisual::StemDown;
    // A shift is 36 px, or 1.2 units: right with stems up or none, left with stems down. In "four
    // up" D is a second above C and moves; E then has D on the other side and stays; F moves
    // because E stayed. The "no stem" case lists the higher note first, yet it is still the higher
    // one that moves.
    const Case cases[] = {
        {"triad", {{60}, {64}, {67}}, up, {0, 0, 0}, false, false},
        {"cluster up", {{60}, {62}, {64}}, up, {0, 36, 0}, false, true},
        {"four up", {{60}, {62}, {64}, {65}}, up, {0, 36, 0, 36}, false, true},
        {"cluster down", {{60}, {62}, {64}}, down, {0, -36, 0}, true, false},
        {"no stem", {{64}, {62}}, NoteVisual::StemNone, {36, 0}, false, true},
        // C sharp written as a C takes the step of the C; only the later of the two counts.
        {"one step twice", {{60}, {61, 1}, {62}}, down, {0, -36, 0}, true, false},
    };
    for (const Case& c : cases) {
        auto track = makeTrack();
        const auto chord = addChord(*track, c.notes, c.stem);
        SequenceSpacing spacing;
        spacing.addTrack(track);
        spacing.calculateLocations(Params(), makeTiming(1));
        const SequenceSpacing::Vertical& column = mainColumn(spacing);
        for (size_t i = 0; i < chord.size(); ++i) {
            EXPECT_FLOAT_EQ(offsetOf(spacing, chord[i]), c.offsets[i]) << c.name << " " << i;
            EXPECT_EQ(spacing.isFlippedNote(chord[i].get()), c.offsets[i] != 0.0f) << c.name << " " << i;
        }
        EXPECT_EQ(column.flippedLeft(), c.flippedLeft) << c.name;
        EXPECT_EQ(column.flippedRight(), c.flippedRight) << c.name;
        // A flip widens the column on its own side alone, from 0.65 to 1.5 units, so 19.5 px
        // become 45 px.
        EXPECT_FLOAT_EQ(column.expansionRight(), c.flippedRight ? 1.5f : 0.65f) << c.name;
        EXPECT_FLOAT_EQ(column.expansionLeft(), c.flippedLeft ? 1.5f : 0.65f) << c.name;
        EXPECT_FLOAT_EQ(column.right(), column.xPixels() + column.expansionRight() * 30.0f) << c.name;
    }
}

TEST(SequenceSpacingCollisions, ChordsOnlyFlipOnTheFirstStaffOfTheFirstTrack)
{
    // A bare track has no clef, unlike one from makeTrack, where the same D above C flips in the
    // cluster case.
    auto withoutStaffs = std::make_shared<SequenceTrack>();
    const auto chord = addChord(*withoutStaffs, {{60}, {62}}, NoteVisual::StemUp);
    SequenceSpacing spacing;
    spacing.addTrack(withoutStaffs);
    spacing.calculateLocations(Params(), makeTiming(1));
    EXPECT_FALSE(spacing.isFlippedNote(chord[1].get()));
}

TEST(SequenceSpacingCollisions, TakesThatMeetOnOneStaffMoveApart)
{
    struct Voice
    {
        int noteNumber;
        NoteVisual::Stem stem;
        bool dotted = false;
    };
    struct Case
    {
        const char* name;
        int initialFifths;
        Voice first;
        Voice second;
        float firstOffset;
        float secondOffset;
        float growth;
    };
    const auto up = NoteVisual::StemUp;
    const auto down = NoteVisual::StemDown;
    // Overlapping heads part by 18 px each way, crossing stems by 12 px. A dotted chord moves 22.5
    // px further, 12 + 22.5 = 34.5, to whichever side it goes, while the column's left extent
    // still grows by just 0.4 units.
    const Case cases[] = {
        {"heads overlap", 0, {67, up}, {65, down}, 18.0f, -18.0f, 0.6f},
        {"stems cross", 0, {72, down}, {64, up}, -12.0f, 12.0f, 0.4f},
        {"dotted left chord", 0, {72, down, true}, {64, up}, -34.5f, 12.0f, 0.4f},
        {"dotted right chord", 0, {72, down}, {64, up, true}, -12.0f, 34.5f, 0.4f},
        {"apart", 0, {84, up}, {60, down}, 0.0f, 0.0f, 0.0f},
        // B flat without an accidental: the key at the start puts it on the B line, where it meets the C;
        // without the key it is an A sharp, whose stem clears the C.
        {"key at the start", -1, {72, up}, {70, down}, 18.0f, -18.0f, 0.6f},
        {"same without key", 0, {72, up}, {70, down}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        auto track = makeTrack();
        if (c.initialFifths != 0)
            addEvent(*track, SongTime(0, 0.0f), std::make_shared<KeySignatureSequenceEvent>(c.initialFifths, 0));
        NoteVisual firstVisual = visualOn(0, c.first.stem, 0);
        firstVisual.dotted = c.first.dotted;
        NoteVisual secondVisual = visualOn(0, c.second.stem, 1);
        secondVisual.dotted = c.second.dotted;
        auto first = addNote(*track, SongTime(0, 0.0f), 4.0f, c.first.noteNumber, firstVisual);
        auto second = addNote(*track, SongTime(0, 0.0f), 4.0f, c.second.noteNumber, secondVisual);
        SequenceSpacing spacing;
        spacing.addTrack(track);
        spacing.calculateLocations(Params(), makeTiming(1));

        EXPECT_FLOAT_EQ(offsetOf(spacing, first), c.firstOffset) << c.name;
        EXPECT_FLOAT_EQ(offsetOf(spacing, second), c.secondOffset) << c.name;
        const SequenceSpacing::Vertical& column = mainColumn(spacing);
        EXPECT_FLOAT_EQ(column.expansionLeft(), 0.65f + c.growth) << c.name;
        // eventX already includes the note's own shift, so callers must not add the offset again.
        EXPECT_FLOAT_EQ(spacing.eventX(first.get()), column.xPixels() + c.firstOffset) << c.name;
        EXPECT_TRUE(spacing.multipleTakesInMeasure(0, 0, 0));
        EXPECT_FALSE(spacing.multipleTakesInMeasure(0, 1, 0));
    }
}

TEST(SequenceSpacingCollisions, LayingOutAgainGivesTheSameResult)
{
    auto track = makeTrack();
    addChord(*track, {{60}, {62}, {64}}, NoteVisual::StemUp);
    addNote(*track, SongTime(0, 0.0f), 4.0f, 65, visualOn(0, NoteVisual::StemDown, 1));
    addNote(*track, SongTime(0, 4.0f), 4.0f, 67);
    auto timing = makeTiming(1);
    SequenceSpacing spacing;
    spacing.addTrack(track);

    // Reads the current layout on each call, since it captures spacing by reference. Shifts and
    // extents go in beside the positions, so a shift added on top of an earlier one would show up.
    const auto snapshot = [&spacing] {
        std::vector<float> values;
        for (const auto& [time, item] : spacing.items()) {
            for (const SequenceSpacing::Vertical* column : {&item.main}) {
                values.insert(values.end(),
                    {column->xPixels(), column->expansionLeft(), column->expansionRight(),
                        float(column->flippedRight())});
                for (size_t i = 0; i < column->eventCount(); ++i)
                    values.insert(values.end(), {column->event(i).offsetPixels, column->event(i).flipped});
            }
        }
        return values;
    };
    spacing.calculateLocations(Params(), timing);
    const std::vector<float> first = snapshot();
    Params smaller;
    smaller.unitPixels = 20.0f;
    spacing.calculateLocations(smaller, timing);
    // Proves that the layout with 20 px units really replaced the first; otherwise the next
    // comparison would hold trivially. That one asks for exact float equality, so widths or
    // offsets left over from a pass make it fail.
    EXPECT_NE(snapshot(), first);
    spacing.calculateLocations(Params(), timing);
    EXPECT_EQ(snapshot(), first);

    const SequenceSpacing copy = spacing;
    EXPECT_FLOAT_EQ(copy.itemBySongTime(SongTime(0, 4.0f))->main.xPixels(),
        spacing.itemBySongTime(SongTime(0, 4.0f))->main.xPixels());
}

TEST(SequenceSpacingCollisions, AtMostThirtyTwoChordsOfOneStaffAndTimeAreMovedApart)
{
    auto track = makeTrack();
    std::vector<std::shared_ptr<NoteSequenceEvent>> notes;
    // The 34 notes share pitch, staff and time and alternate between takes 0 and 1. Indices 0 to
    // 31 fill the limit, so 31 still moves while 32 and 33 keep offset 0.
    for (int i = 0; i < 34; ++i)
        notes.push_back(addNote(*track, SongTime(0, 0.0f), 4.0f, 64, visualOn(0, NoteVisual::StemUp, i % 2)));
    TraceCapture capture;
    SequenceSpacing spacing;
    spacing.addTrack(track);
    spacing.calculateLocations(Params(), makeTiming(1));
    // One warning covers both notes over the limit.
    EXPECT_EQ(capture.count(Trace::Warning, "MaximumChordsTogether reached"), 1);
    EXPECT_NE(offsetOf(spacing, notes[31]), 0.0f);
    EXPECT_EQ(offsetOf(spacing, notes[32]), 0.0f);
    EXPECT_EQ(offsetOf(spacing, notes[33]), 0.0f);
}

TEST(SequenceSpacingCollisions, ColumnsAnswerForTheirEntries)
{
    auto track = makeTrack();
    auto note = addNote(*track, SongTime(0, 0.0f), 4.0f, 64);
    SequenceSpacing spacing;
    spacing.addTrack(track);
    spacing.calculateLocations(Params(), makeTiming(1));
    const SequenceSpacing::Vertical& column = mainColumn(spacing);

    // A copy of the event finds its entry by its id.
    auto copy = std::static_pointer_cast<NoteSequenceEvent>(note->clone());
    EXPECT_TRUE(column.contains(copy.get()));
    // Equal addresses mean that both lookups end at the one stored entry, not at a copy of it.
    EXPECT_EQ(column.detailsForEvent(copy.get()), column.details(note.get()));
    EXPECT_TRUE(column.containsEventOn(0, 0));
    EXPECT_FALSE(column.containsEventOn(0, 1));
    EXPECT_TRUE(column.containsNotes());
    EXPECT_FALSE(column.containsOnlyPreambleEvents());
    EXPECT_EQ(column.songTime(), SongTime(0, 0.0f));
    EXPECT_TRUE(column.eventTypeNames().contains("NoteSequenceEvent"));

    TraceCapture capture;
    // An index one past the end yields an entry with a null event and an Error trace, so a caller
    // has to test the event before using it.
    EXPECT_FALSE(column.event(column.eventCount()).event);
    EXPECT_TRUE(capture.contains(Trace::Error, "SequenceSpacing::Vertical::event #"));
}

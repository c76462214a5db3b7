/*
 * Checks where SequenceSpacing places the song times of small songs and how it answers questions
 * about them. Tracks go in through addTrack, calculateLocations turns their begin times into items
 * with pixel positions and groups the bars into blocks, and queries then read that result.
 * Expected positions are mostly sums of a preamble, a step for each gap in time, and the extent of
 * the symbols. Other tests change the parameters to get linear spacing or blocks of fixed width,
 * or feed in odd times, empty tracks and degenerate timings.
 */
#include "LayoutFixtures.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/Song.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace LayoutFixtures;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Params = SequenceSpacing::Params;

namespace {

// With the default parameters: the logarithmic step of a quarter, of a half and of a whole note, and
// the left or right extent of a plain note head.
constexpr float quarterStep = 45.3882f;
// The three steps fit 20 px times the logarithm to base 2.5 of twice the sixteenths: 8 gives
// 45.39, 16 gives 60.52 and 32 gives 75.65. Doubling a gap thus adds about 15.13 px.
constexpr float halfStep = 60.5177f;
constexpr float wholeStep = 75.6471f;
constexpr float headPixels = 19.5f;
// Clef and margin of a preamble without key or time signature.
constexpr float plainPreamble = 30.0f * (3.2f + 4.5f);

// NaN for a time without an item makes the EXPECT_NEAR and EXPECT_FLOAT_EQ checks fail, where a
// null dereference could end the whole run.
float mainX(const SequenceSpacing& spacing, SongTime time)
{
    const SequenceSpacing::Item* item = spacing.itemBySongTime(time);
    return item ? item->main.xPixels() : NAN;
}

// One 4/4 bar with a quarter at 0:0, a quarter at 0:4 and a half at 0:8. The member initialisers
// have run before the constructor body starts, so the body can fill the track and lay it out.
struct SingleVoice
{
    SingleVoice()
    {
        addNote(*track, SongTime(0, 0.0f), 4.0f, 67);
        addNote(*track, SongTime(0, 4.0f), 4.0f, 69);
        addNote(*track, SongTime(0, 8.0f), 8.0f, 71);
        spacing.addTrack(track);
        spacing.calculateLocations(Params(), timing);
    }

    std::shared_ptr<SongTimeStructure> timing = makeTiming(1);
    std::shared_ptr<SequenceTrack> track = makeTrack();
    SequenceSpacing spacing;
};

} // namespace

TEST(SequenceSpacing, SingleVoiceIsSpacedByTheLogarithmOfItsDurations)
{
    const SingleVoice song;
    const SequenceSpacing& spacing = song.spacing;
    ASSERT_EQ(spacing.itemCount(), 3);
    // The first note stands right at the end of the preamble, with no room added for its head. A
    // later column adds the step since the one before and the left extent of its own head, so x0 =
    // 231, x1 is about 295.89 and x2 about 360.78.
    const float x0 = plainPreamble;
    const float x1 = x0 + quarterStep + headPixels;
    const float x2 = x1 + quarterStep + headPixels;
    EXPECT_NEAR(mainX(spacing, SongTime(0, 0.0f)), x0, 0.01);
    EXPECT_NEAR(mainX(spacing, SongTime(0, 4.0f)), x1, 0.01);
    EXPECT_NEAR(mainX(spacing, SongTime(0, 8.0f)), x2, 0.01);
    EXPECT_FLOAT_EQ(spacing.itemBySongTime(SongTime(0, 8.0f))->sixteenths, 8.0f);

    ASSERT_EQ(spacing.blockCount(), 1u);
    const SequenceSpacing::Block& block = spacing.block(0);
    EXPECT_NEAR(block.preambleWidth, plainPreamble, 0.01);
    EXPECT_EQ(block.left, 0.0f);
    EXPECT_EQ(block.beginMeasure, 0);
    EXPECT_EQ(block.endMeasure, 1);
    // The 4/4 of the timing draws nothing by itself; the block gets a time signature from an event
    // in a track.
    EXPECT_FALSE(block.timeSignature);
    // The bar ends 8 sixteenths after the last note.
    EXPECT_NEAR(spacing.lastMeasureRightX(), x2 + 8 * 20.0f, 0.01);
    EXPECT_NEAR(block.right, spacing.lastMeasureRightX(), 0.01);
}

TEST(SequenceSpacing, SongTimesAndPositionsConvertBothWays)
{
    const SingleVoice song;
    const SequenceSpacing& spacing = song.spacing;
    const float x0 = mainX(spacing, SongTime(0, 0.0f));
    const float x1 = mainX(spacing, SongTime(0, 4.0f));
    const float x2 = mainX(spacing, SongTime(0, 8.0f));

    // Between two items time maps onto a straight line, so the logarithm shapes just the distance
    // between columns: 0:2 lies halfway from 0:0 to 0:4. The margin flag changes nothing here, as
    // 0:6 shows.
    EXPECT_FLOAT_EQ(spacing.interpolateSongTimeToX(SongTime(0, 4.0f), false), x1);
    EXPECT_NEAR(spacing.interpolateSongTimeToX(SongTime(0, 2.0f), false), (x0 + x1) / 2, 0.01);
    EXPECT_NEAR(spacing.interpolateSongTimeToX(SongTime(0, 6.0f), true), (x1 + x2) / 2, 0.01);
    // After the last item: sixteenths at the linear rate, with the end margin at least 6 of them.
    EXPECT_NEAR(spacing.interpolateSongTimeToX(SongTime(0, 10.0f), false), x2 + 40.0f, 0.01);
    EXPECT_NEAR(spacing.interpolateSongTimeToX(SongTime(0, 8.0f), true), x2 + 120.0f, 0.01);
    EXPECT_NEAR(spacing.interpolateSongTimeToX(SongTime(1, 4.0f), false), x2 + 12 * 20.0f, 0.01);
    // Before the first item the line through the first two goes on.
    EXPECT_LT(spacing.interpolateSongTimeToX(SongTime(0, -2.0f), false), x0);

    // nominalX does not interpolate: it takes the next item at or after the time, 0:4 for 0:2, and
    // the last item when none follows.
    EXPECT_FLOAT_EQ(spacing.nominalX(SongTime(0, 2.0f)), x1);
    EXPECT_FLOAT_EQ(spacing.nominalX(SongTime(0, 12.0f)), x2);
    EXPECT_FLOAT_EQ(spacing.measureLeftX(0), x0);
    EXPECT_FLOAT_EQ(spacing.measureLeftX(1), spacing.lastMeasureRightX());

    const auto& notes = song.track->eventsRef();
    EXPECT_FLOAT_EQ(spacing.eventX(notes[1].get()), x1);
    float left = 0.0f;
    float right = 0.0f;
    // A missing neighbour is replaced by a bound: the last note gets the right edge of the last
    // bar, the first note its own x on the left.
    ASSERT_TRUE(spacing.surroundingEventsXAnywhere(notes[1].get(), left, right));
    EXPECT_FLOAT_EQ(left, x0);
    EXPECT_FLOAT_EQ(right, x2);
    ASSERT_TRUE(spacing.surroundingEventsXAnywhere(notes[2].get(), left, right));
    EXPECT_FLOAT_EQ(right, spacing.lastMeasureRightX());
    ASSERT_TRUE(spacing.surroundingEventsXAnywhere(notes[0].get(), left, right));
    EXPECT_FLOAT_EQ(left, x0);

    EXPECT_EQ(spacing.trackCount(), 1u);
    EXPECT_EQ(spacing.totalEventCount(), 3u);
    EXPECT_EQ(spacing.timing(), song.timing);
    EXPECT_FALSE(spacing.isEmpty());
}

TEST(SequenceSpacing, LookupsAtTimesWithoutAnItemTraceAndGiveNothing)
{
    const SingleVoice song;
    TraceCapture capture;
    auto stray = std::make_shared<NoteSequenceEvent>();
    stray->setBeginTime(SongTime(0, 1.0f));
    // The values start away from 0 so that the zeros checked below must have been written by the
    // call.
    float left = 5.0f;
    float right = 5.0f;
    EXPECT_FALSE(song.spacing.surroundingEventsXAnywhere(stray.get(), left, right));
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    EXPECT_EQ(song.spacing.eventX(stray.get()), 0.0f);
    EXPECT_FALSE(song.spacing.isFlippedNote(stray.get()));
    EXPECT_FALSE(song.spacing.surroundingEventsXOnSameStaff(stray.get(), left, right));
    EXPECT_TRUE(capture.contains(Trace::Error, "SequenceSpacing::surroundingEventsXAnywhere # Invalid beginTime"));
    EXPECT_TRUE(capture.contains(Trace::Error, "SequenceSpacing::eventX # Invalid beginTime"));
    EXPECT_TRUE(capture.contains(Trace::Error, "SequenceSpacing::isFlippedNote # Invalid beginTime"));
    EXPECT_TRUE(capture.contains(Trace::Error, "SequenceSpacing::surroundingEventsXOnSameStaff # Invalid beginTime"));
}

TEST(SequenceSpacing, EveryBeginTimeMakesAnItemButOnlyDrawnEventsTakeRoom)
{
    auto timing = makeTiming(2);
    auto track = makeTrack();
    addNote(*track, SongTime(0, 0.0f), 4.0f, 67);
    addEvent(*track, SongTime(0, 4.0f),
        std::make_shared<WordsSequenceEvent>(SongTime(0, 4.0f), QStringLiteral("dolce"),
            WordsSequenceEvent::JustifyLeft, NoteVisual::PlacementAbove, 0));
    addEvent(*track, SongTime(0, 8.0f), std::make_shared<TempoSequenceEvent>());
    NoteVisual hidden = visualOn(0);
    hidden.printObject = false;
    addNote(*track, SongTime(0, 12.0f), 4.0f, 69, hidden);
    addEvent(*track, SongTime(1, 0.0f), std::make_shared<RestSequenceEvent>(visualOn(0)));

    SequenceSpacing spacing;
    EXPECT_TRUE(spacing.isEmpty());
    spacing.addTrack(track);
    // Adding a track does not lay it out; items appear with calculateLocations.
    EXPECT_TRUE(spacing.isEmpty());
    spacing.calculateLocations(Params(), timing);

    ASSERT_EQ(spacing.itemCount(), 5);
    for (const SongTime time : {SongTime(0, 4.0f), SongTime(0, 8.0f), SongTime(0, 12.0f)})
        EXPECT_EQ(spacing.itemBySongTime(time)->main.eventCount(), 0u) << time.toString().c_str();
    EXPECT_EQ(spacing.itemBySongTime(SongTime(1, 0.0f))->main.eventCount(), 1u);
    // An empty item is spaced like any other: a quarter apart, with no symbols, is a quarter's step.
    const float x0 = mainX(spacing, SongTime(0, 0.0f));
    EXPECT_NEAR(mainX(spacing, SongTime(0, 4.0f)) - x0, quarterStep, 0.01);

    // Without events there are no items and no blocks, and the position queries fall back to 0.
    SequenceSpacing empty;
    empty.addTrack(makeTrack());
    empty.calculateLocations(Params(), timing);
    EXPECT_EQ(empty.itemCount(), 0);
    EXPECT_EQ(empty.blockCount(), 0u);
    EXPECT_EQ(empty.interpolateSongTimeToX(SongTime(1, 0.0f), true), 0.0f);
    EXPECT_EQ(empty.nominalX(SongTime(1, 0.0f)), 0.0f);
    EXPECT_EQ(empty.measureLeftX(1), 0.0f);
}

TEST(SequenceSpacing, ThePreambleHoldsTheInitialKeyAndTheTimeSignature)
{
    auto timing = makeTiming(2);
    auto track = makeTrack();
    addEvent(*track, SongTime(0, 0.0f), std::make_shared<KeySignatureSequenceEvent>(2, 0));
    auto signature = addEvent(*track, SongTime(0, 0.0f), std::make_shared<TimeSignatureSequenceEvent>(4, 4, CharNone));
    addNote(*track, SongTime(0, 0.0f), 16.0f, 67);
    addNote(*track, SongTime(1, 0.0f), 16.0f, 67);
    SequenceSpacing spacing;
    spacing.addTrack(track);
    spacing.calculateLocations(Params(), timing);

    EXPECT_EQ(spacing.initialKey(0), 2);
    EXPECT_EQ(spacing.initialKey(1), 0);
    const SequenceSpacing::Item* first = spacing.itemBySongTime(SongTime(0, 0.0f));
    // At the start of the song the key goes into the preamble without a column of its own, while
    // the time signature gets one left of the notes.
    ASSERT_EQ(first->preceding.size(), 1u);
    EXPECT_TRUE(first->preceding[0].hasTimeSignature());
    EXPECT_FALSE(first->changeOfKey(-1));

    ASSERT_EQ(spacing.blockCount(), 1u);
    const SequenceSpacing::Block& block = spacing.block(0);
    EXPECT_EQ(block.keyFifths, 2);
    EXPECT_EQ(block.timeSignature, signature);
    // Key of two sharps (4.1 units), clef (3.2), margin (4.5) and the time signature (4.2).
    const float preamble = 30.0f * (4.1f + 3.2f + 4.5f + 4.2f);
    // The parts add up to 16 units, or 480 px. The main column comes after the time signature, so
    // the first note's x equals the full width.
    EXPECT_NEAR(block.preambleWidth, preamble, 0.01);
    EXPECT_NEAR(first->main.xPixels(), preamble, 0.01);
    EXPECT_NEAR(mainX(spacing, SongTime(1, 0.0f)) - first->main.xPixels(), wholeStep + headPixels, 0.01);
}

TEST(SequenceSpacing, BlocksHoldWhatFitsAndAllButTheLastAreSqueezedToTheirWidth)
{
    auto timing = makeTiming(7);
    auto track = makeTrack();
    addEvent(*track, SongTime(0, 0.0f), std::make_shared<KeySignatureSequenceEvent>(1, 0));
    addEvent(*track, SongTime(3, 0.0f), std::make_shared<KeySignatureSequenceEvent>(-2, 1));
    for (int bar = 0; bar < 7; ++bar)
        addNote(*track, SongTime(bar, 0.0f), 16.0f, 67);
    Params params;
    // Base 1 has no logarithm; with it the steps are proportional to time. A bar is 16 * 25 = 400
    // px, or 419.5 px from note to note with the head.
    params.logarithmBase = 1.0f;
    params.sixteenthPixels = 25.0f;
    params.blockWidth = 1000.0f;
    SequenceSpacing spacing;
    spacing.addTrack(track);
    spacing.calculateLocations(params, timing);

    struct Expected
    {
        int begin;
        int end;
        int fifths;
        float preamble;
    };
    // One more accidental takes 1.05 units more, and two flats take as much as two sharps. The
    // preambles come to 322.5 px and 354 px.
    const float sharpPreamble = 30.0f * (3.05f + 3.2f + 4.5f);
    const float flatPreamble = 30.0f * (4.1f + 3.2f + 4.5f);
    // The key change of bar 3 is already the key of the block that begins there, and the block
    // after it inherits that key.
    const Expected expected[] = {{0, 3, 1, sharpPreamble}, {3, 6, -2, flatPreamble}, {6, 7, -2, flatPreamble}};
    ASSERT_EQ(spacing.blockCount(), std::size(expected));
    float left = 0.0f;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SequenceSpacing::Block& block = spacing.block(i);
        EXPECT_EQ(block.beginMeasure, expected[i].begin);
        EXPECT_EQ(block.endMeasure, expected[i].end);
        EXPECT_EQ(block.keyFifths, expected[i].fifths);
        EXPECT_NEAR(block.preambleWidth, expected[i].preamble, 0.01) << i;
        EXPECT_FLOAT_EQ(block.left, left);
        EXPECT_NEAR(mainX(spacing, SongTime(block.beginMeasure, 0.0f)), left + block.preambleWidth, 0.01) << i;
        if (i + 1 < std::size(expected)) {
            EXPECT_NEAR(block.right - block.left, 1000.0f, 0.01) << i;
        }
        left = block.right;
    }
    // The last block keeps its natural width: its one bar is 16 sixteenths of 25 px.
    const SequenceSpacing::Block& last = spacing.block(2);
    // No head is added to the 400 px, because the first note of a block stands right at the end of
    // its preamble.
    EXPECT_NEAR(last.right - last.left - last.preambleWidth, 400.0f, 0.01);
    EXPECT_NEAR(last.right, spacing.lastMeasureRightX(), 0.01);
    // The blocks before are squeezed into what their preamble leaves: the first runs from its first
    // note to the key signature of bar 3, two bars of 419.5 px and 292 px to that key's column.
    const float squeezedBar = 419.5f * (1000.0f - sharpPreamble) / (2 * 419.5f + 292.0f);
    // The preamble leaves 677.5 px for 1131 px, a factor of about 0.6, so 419.5 px shrink to about
    // 251.3 px.
    EXPECT_NEAR(mainX(spacing, SongTime(1, 0.0f)) - mainX(spacing, SongTime(0, 0.0f)), squeezedBar, 0.01);
    EXPECT_NEAR(mainX(spacing, SongTime(2, 0.0f)) - mainX(spacing, SongTime(1, 0.0f)), squeezedBar, 0.01);
}

TEST(SequenceSpacing, LinearSpacingFollowsTheTempoAndTheLeadingCap)
{
    struct Case
    {
        float quartersPerMinute;
        bool capLeadingSpace;
        float firstNoteStep;
        float secondNoteStep;
    };
    // The first note comes 32 sixteenths after a tempo mark, the second 8 after the first.
    const Case cases[] = {
        {100.0f, false, 640.0f, 160.0f},
        {240.0f, false, 320.0f, 80.0f},
        {200.0f, false, 640.0f * 0.6875f, 160.0f * 0.6875f},
        {100.0f, true, 150.0f, 160.0f},
    };
    // At 100 quarters a minute the rate is the full 20 px, so 32 * 20 = 640. At 200 it drops to
    // 0.6875 of that, 440 px and 110 px, and at 240 to half. The cap cuts just the gap before the
    // first note, from 640 to 150; the gap between the notes keeps its 160.
    for (const Case& c : cases) {
        auto timing = makeTiming(4, c.quartersPerMinute);
        auto track = makeTrack();
        // The tempo mark makes the item at 0:0 from which the leading gap is measured; without it
        // the first note would be the first item.
        addEvent(*track, SongTime(0, 0.0f), std::make_shared<TempoSequenceEvent>());
        addNote(*track, SongTime(2, 0.0f), 8.0f, 67);
        addNote(*track, SongTime(2, 8.0f), 8.0f, 67);
        Params params;
        params.logarithmBase = 1.0f;
        params.capLeadingSpace = c.capLeadingSpace;
        SequenceSpacing spacing;
        spacing.addTrack(track);
        spacing.calculateLocations(params, timing);
        const float x0 = mainX(spacing, SongTime(0, 0.0f));
        const float x1 = mainX(spacing, SongTime(2, 0.0f));
        const float x2 = mainX(spacing, SongTime(2, 8.0f));
        EXPECT_NEAR(x1 - x0, c.firstNoteStep + headPixels, 0.01) << c.quartersPerMinute << " " << c.capLeadingSpace;
        EXPECT_NEAR(x2 - x1, c.secondNoteStep + headPixels, 0.01) << c.quartersPerMinute << " " << c.capLeadingSpace;
    }
}

TEST(SequenceSpacing, BarLinesAndGraceNotesGetColumnsLeftOfTheirNote)
{
    auto timing = makeTiming(2);
    auto track = makeTrack();
    addNote(*track, SongTime(0, 0.0f), 16.0f, 67);
    auto barLine
        = addEvent(*track, SongTime(1, 0.0f), std::make_shared<LinearVisualSequenceEvent>(CharBarlineSingle, 0));
    NoteVisual grace = visualOn(0);
    grace.grace = true;
    // The bar line, both grace notes and the full note share the time 1:0 and so end up in one
    // item: the first three in preceding, left to right in the order of adding, the full note in
    // main.
    auto firstGrace = addNote(*track, SongTime(1, 0.0f), 1.0f, 71, grace);
    auto secondGrace = addNote(*track, SongTime(1, 0.0f), 1.0f, 69, grace);
    auto note = addNote(*track, SongTime(1, 0.0f), 16.0f, 67);
    SequenceSpacing spacing;
    spacing.addTrack(track);
    spacing.calculateLocations(Params(), timing);

    const SequenceSpacing::Item* item = spacing.itemBySongTime(SongTime(1, 0.0f));
    ASSERT_EQ(item->preceding.size(), 3u);
    EXPECT_EQ(item->inWhichPrecedingVertical(barLine.get()), 0);
    EXPECT_EQ(item->inWhichPrecedingVertical(firstGrace.get()), 1);
    EXPECT_EQ(item->inWhichPrecedingVertical(secondGrace.get()), 2);
    // -1 stands for an event that is not in a preceding column, here the one in main.
    EXPECT_EQ(item->inWhichPrecedingVertical(note.get()), -1);
    EXPECT_TRUE(item->preceding[0].hasBarline());
    EXPECT_TRUE(item->preceding[1].hasGraceNote(0, 0));
    // precedingVertical gives the column just left of the event's own: the bar line's for the
    // first grace note, the last grace note's for the main note, and null for an event in the
    // leftmost column.
    EXPECT_EQ(item->precedingVertical(firstGrace.get()), &item->preceding[0]);
    EXPECT_EQ(item->precedingVertical(barLine.get()), nullptr);
    EXPECT_EQ(item->precedingVertical(note.get()), &item->preceding[2]);
    EXPECT_LT(item->preceding[1].xPixels(), item->preceding[2].xPixels());
    EXPECT_LT(item->preceding[2].xPixels(), item->main.xPixels());

    // The bar line sits in the middle between the note before it and the grace note after it.
    const float before = mainX(spacing, SongTime(0, 0.0f));
    EXPECT_NEAR(item->preceding[0].xPixels(), (before + item->preceding[1].xPixels()) / 2, 0.01);

    float left = 0.0f;
    float right = 0.0f;
    // Grace notes and bar lines count as neighbours on the staff. The nearest column left of this
    // note is therefore the second grace note, and the nearest one right of the first note is the
    // bar line.
    ASSERT_TRUE(spacing.surroundingEventsXOnSameStaff(note.get(), left, right));
    EXPECT_FLOAT_EQ(left, item->preceding[2].xPixels());
    EXPECT_FLOAT_EQ(right, spacing.lastMeasureRightX());
    const auto& firstNote = track->eventsRef().front();
    ASSERT_TRUE(spacing.surroundingEventsXOnSameStaff(firstNote.get(), left, right));
    EXPECT_FLOAT_EQ(left, before);
    EXPECT_FLOAT_EQ(right, item->preceding[0].xPixels());

    Params straight;
    straight.centerBarlines = false;
    spacing.calculateLocations(straight, timing);
    EXPECT_NE(item->preceding[0].xPixels(), (before + item->preceding[1].xPixels()) / 2);
}

TEST(SequenceSpacing, QueriesForTheGame)
{
    struct Upbeat
    {
        int beats;
        int beatType;
        SongTime firstNote;
        bool upbeat;
    };
    const Upbeat upbeats[] = {
        {4, 4, SongTime(0, 12.0f), true},
        {4, 4, SongTime(0, 8.0f), false},
        {3, 4, SongTime(0, 8.0f), true},
        {6, 8, SongTime(0, 8.0f), true},
        {4, 4, SongTime(1, 12.0f), false},
    };
    // What counts is how much of bar 0 is left at the first note: 4 of 16 sixteenths in 4/4, or 4
    // of 12 in 3/4 and 6/8, make an upbeat, 8 of 16 do not. A first note at 1:12 is none either.
    // The tempo mark at 0:0 makes an item but is not taken for the first note.
    for (const Upbeat& c : upbeats) {
        auto track = makeTrack();
        addEvent(*track, SongTime(0, 0.0f), std::make_shared<TempoSequenceEvent>());
        addNote(*track, c.firstNote, 4.0f, 67);
        SequenceSpacing spacing;
        spacing.addTrack(track);
        spacing.calculateLocations(Params(), makeTiming(2, 60.0f, c.beats, c.beatType));
        EXPECT_EQ(spacing.beginsWithUpbeat(), c.upbeat) << c.beats << "/" << c.beatType << " " << c.firstNote.sixteenth;
    }

    struct Smallest
    {
        std::vector<float> sixteenths;
        float expected;
    };
    const Smallest smallest[] = {{{}, 8.0f}, {{4.0f}, 8.0f}, {{0.0f, 4.0f, 4.5f}, 0.5f}, {{0.0f, 12.0f}, 8.0f}};
    // 8 sixteenths is both the default and the upper bound: no note or a single one gives 8, and a
    // gap of 12 does not raise it. In the third case 4.5 - 4 = 0.5 is the smallest gap. No layout
    // has to run before this call.
    for (const Smallest& c : smallest) {
        auto track = makeTrack();
        for (float sixteenth : c.sixteenths)
            addNote(*track, SongTime(0, sixteenth), 0.5f, 67);
        SequenceSpacing spacing;
        spacing.addTrack(track);
        EXPECT_FLOAT_EQ(spacing.smallestTimeDifferenceSixteenths(makeTiming(1)), c.expected);
    }
}

TEST(SequenceSpacing, FastestScrollingSpeedTakesBarsOfAtLeastOneSecond)
{
    struct Case
    {
        int bars;
        int beats;
        float quartersPerMinute;
        float logarithmBase;
        float sixteenthPixels;
        float expected;
    };
    const Case cases[] = {
        {1, 4, 60.0f, 2.5f, 20.0f, 1.0f},
        // 2 s bars whose starts lie 500 px apart: a linear whole-note step of 480.5 and a note head.
        {2, 4, 120.0f, 1.0f, 480.5f / 16.0f, 250.0f},
        // 0.5 s bars count as a second.
        {3, 2, 240.0f, 2.5f, 20.0f, halfStep + headPixels},
    };
    // The speed is the distance between bar starts over the duration of the bar, in pixels per
    // second. Four beats at 120 last 2 s, and 500 / 2 = 250. Two beats at 240 last 0.5 s, raised
    // to 1 s, so their 80.02 px count in full. A single bar has no next bar start to measure to
    // and gives 1.
    for (const Case& c : cases) {
        auto timing = makeTiming(c.bars, c.quartersPerMinute, c.beats, 4);
        auto track = makeTrack();
        // The notes last 16 sixteenths even in bars of 8. The step follows the distance between
        // begin times, so those bars still come out at halfStep.
        for (int bar = 0; bar < c.bars; ++bar)
            addNote(*track, SongTime(bar, 0.0f), 16.0f, 67);
        Params params;
        params.logarithmBase = c.logarithmBase;
        params.sixteenthPixels = c.sixteenthPixels;
        SequenceSpacing spacing;
        spacing.addTrack(track);
        spacing.calculateLocations(params, timing);
        EXPECT_NEAR(spacing.fastestScrollingSpeed(timing), c.expected, 0.01) << c.bars;
    }
}

TEST(SequenceSpacing, OddTimesAndStructuresNeitherDivideByZeroNorReadPastTheBars)
{
    auto track = makeTrack();
    addNote(*track, SongTime(0, 16.0f), 4.0f, 67); // the same sixteenth as 1:0
    addNote(*track, SongTime(1, 0.0f), 4.0f, 69);
    addNote(*track, SongTime(5, 4.0f), 4.0f, 71); // past the two bars
    // The timings are two ordinary bars, bars with a beat type of 0, and a structure with neither
    // tempo nor bars. Just finite results are asked for, since a division by zero would show up as
    // infinity or NaN.
    for (const auto& timing : {makeTiming(2), makeTiming(2, 60.0f, 4, 0), std::make_shared<SongTimeStructure>()}) {
        TraceCapture capture;
        SequenceSpacing spacing;
        spacing.addTrack(track);
        spacing.calculateLocations(Params(), timing);
        for (const SongTime time :
            {SongTime(0, 16.0f), SongTime(0, 17.0f), SongTime(1, 0.0f), SongTime(3, 0.0f), SongTime(9, 0.0f)}) {
            EXPECT_TRUE(std::isfinite(spacing.interpolateSongTimeToX(time, true))) << time.toString().c_str();
            EXPECT_TRUE(std::isfinite(spacing.nominalX(time)));
        }
        EXPECT_TRUE(std::isfinite(spacing.lastMeasureRightX()));
        EXPECT_TRUE(std::isfinite(spacing.fastestScrollingSpeed(timing)));
        spacing.beginsWithUpbeat();
        EXPECT_TRUE(std::isfinite(spacing.smallestTimeDifferenceSixteenths(timing)));
    }
}

TEST(SequenceSpacing, PositionsNoRecordHoldsAreLaidOutAtFinitePlaces)
{
    // Edits, not the byte form, can still make these; rounding them to a beat index must not overflow.
    auto track = makeTrack();
    addNote(*track, SongTime(0, 0.0f), 4.0f, 67);
    addNote(*track, SongTime(0, 3.0e38f), 4.0f, 69);
    addNote(*track, SongTime(0, std::numeric_limits<float>::infinity()), 4.0f, 71);
    addNote(*track, SongTime(0, std::nanf("")), 4.0f, 72);
    SequenceSpacing spacing;
    spacing.addTrack(track);
    spacing.calculateLocations(Params(), makeTiming(2));
    // Without this the loop below would pass on an empty layout.
    ASSERT_GT(spacing.itemCount(), 0);
    for (const auto& [time, item] : spacing.items())
        EXPECT_TRUE(std::isfinite(item.main.xPixels())) << time.toString().c_str();
}

TEST(SequenceSpacing, ClearForgetsEverything)
{
    SingleVoice song;
    auto keyed = makeTrack();
    addEvent(*keyed, SongTime(0, 0.0f), std::make_shared<KeySignatureSequenceEvent>(-3, 0));
    // This track comes after the one from SingleVoice, so its index is 1. Its initial key is known
    // as soon as it is added, before another layout.
    song.spacing.addTrack(keyed);
    EXPECT_EQ(song.spacing.initialKey(1), -3);
    song.spacing.clear();
    EXPECT_EQ(song.spacing.itemCount(), 0);
    EXPECT_EQ(song.spacing.trackCount(), 0u);
    EXPECT_EQ(song.spacing.blockCount(), 0u);
    EXPECT_FALSE(song.spacing.timing());
    EXPECT_EQ(song.spacing.initialKey(1), 0);
    EXPECT_TRUE(song.spacing.isEmpty());

    TraceCapture capture;
    // After clear, index 0 is out of range for both calls. track gives null, block gives a
    // stand-by block whose endMeasure is 1, and together they leave two traces at Error or above.
    EXPECT_FALSE(song.spacing.track(0));
    EXPECT_EQ(song.spacing.block(0).endMeasure, 1);
    EXPECT_EQ(capture.countAtLeast(Trace::Error), 2);
}

TEST(SequenceSpacing, LaysOutEveryTrackOfASong)
{
    auto song = std::make_shared<Song>();
    song->timing()->addTempo(SongTimeStructure::SectionTempo(SongTime(0, 0.0f), 60.0f));
    song->timing()->create44TimeSignature(2);
    auto upper = makeTrack();
    auto lower = makeTrack();
    addNote(*upper, SongTime(0, 0.0f), 8.0f, 72);
    addNote(*lower, SongTime(0, 4.0f), 8.0f, 48);
    song->addTrack(upper);
    song->addTrack(lower);

    SingleVoice earlier;
    // The overload that takes a song replaces what was added before: the one track and three items
    // of SingleVoice give way to the song's two tracks and two begin times, and the timing becomes
    // the song's own object.
    earlier.spacing.calculateLocations(Params(), song);
    EXPECT_EQ(earlier.spacing.trackCount(), 2u);
    EXPECT_EQ(earlier.spacing.itemCount(), 2);
    EXPECT_EQ(earlier.spacing.timing(), song->timing());
    EXPECT_LT(mainX(earlier.spacing, SongTime(0, 0.0f)), mainX(earlier.spacing, SongTime(0, 4.0f)));
}

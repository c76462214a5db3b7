/*
 * Exercises the editing and lookup calls of a time structure: bars, tempo sections and fermatas go
 * in, and the beat list derived from them, one entry per sixteenth, comes out. Creating bars,
 * prepending bars and rebuildBeatList bring that list up to date, but adding a section does not,
 * so tests that read tempos by entry depend on the order of the calls. Where an edit is refused,
 * the tests look for an error trace and compare the structure with a copy or a freshly built one
 * to show that nothing changed.
 */
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Scorebase::SongTime;
using Scorebase::SongTimeStructure;
using Scorebase::TimeSignature;
using Section = SongTimeStructure::SectionTempo;
using Fermata = SongTimeStructure::Fermata;

TEST(TimeStructure, BarsGetRunningStartsAndOneEntryPerSixteenth)
{
    SongTimeStructure structure;
    structure.createFixedTimeSignature(2, 3, 4);
    // A 3/4 bar has 12 sixteenths, so two bars give 24 entries and bar 1 starts at 12.
    EXPECT_EQ(structure.sixteenthCount(), 24u);
    EXPECT_EQ(structure.songTimeToSixteenths(SongTime(1, 0.0f)), 12.0);

    structure.setTimeSignatures({TimeSignature(4, 4), TimeSignature(6, 8), TimeSignature(5, 8)});
    ASSERT_TRUE(structure.appendTimeSignature(TimeSignature(2, 2)));
    EXPECT_EQ(structure.measureCount(), 4u);
    // Asked before the rebuild, so the answer comes from the starts of the bars and not from a
    // fresh beat list. The bars before bar 3 take 16, 12 and 10 sixteenths.
    EXPECT_EQ(structure.songTimeToSixteenths(SongTime(3, 1.0f)), 16.0 + 12 + 10 + 1);
    EXPECT_TRUE(structure.rebuildBeatList());
    EXPECT_EQ(structure.sixteenthCount(), 16u + 12 + 10 + 16);
    // Bar 2 starts at 16 + 12 = 28, which leaves 2.5; fractions of a sixteenth are kept.
    EXPECT_EQ(structure.sixteenthToSongTime(30.5), SongTime(2, 2.5f));
}

TEST(TimeStructure, BarsBeyondTheBeatListBoundAreRefusedBeforeTheyAreAdded)
{
    // 32/1 bars take 512 entries each: 512 of them fill the list.
    SongTimeStructure structure;
    KorvTest::TraceCapture traces;
    // Asks for 1000 bars and gets the 512 that fit, 512 * 512 = 262144 entries: creation stops at
    // the bound and keeps the bars made so far.
    structure.createFixedTimeSignature(1000, 32, 1);
    EXPECT_EQ(structure.measureCount(), 512u);
    EXPECT_EQ(structure.sixteenthCount(), size_t(SongTimeStructure::maxBeatListEntries));
    // A 1/16 bar needs a single entry, so this shows that the bound is exact.
    EXPECT_FALSE(structure.appendTimeSignature(TimeSignature(1, 16)));
    EXPECT_FALSE(structure.repeatBars(0, 0));
    EXPECT_FALSE(structure.prependEmptyBars(1));
    EXPECT_EQ(structure.measureCount(), 512u);
    // One trace from each of the four calls above: creating, appending, repeating and prepending.
    EXPECT_EQ(traces.count(Trace::Error, "more sixteenths after 262144 would pass the 262144 the beat list holds"), 4)
        << traces.dump().constData();

    // Bars lengthened through their references are caught when the list is rebuilt.
    structure.timeSignature(0).setBeats(64);
    // Going from 32 to 64 beats adds 512 sixteenths to the first bar, 262656 in all. The failed
    // rebuild leaves an empty list, not the previous one.
    EXPECT_FALSE(structure.rebuildBeatList());
    EXPECT_EQ(structure.sixteenthCount(), 0u);
    EXPECT_TRUE(traces.contains(Trace::Error, "SongTimeStructure::rebuildBeatList # 262656 sixteenths are more than"));
}

TEST(TimeStructure, WithoutTempoMarkingsPlaysAtOneHundred)
{
    SongTimeStructure structure;
    // Without a section the first tempo answers 60. Creating bars then adds a real section at 100,
    // so the two defaults differ.
    EXPECT_EQ(structure.firstTempo().quartersPerMinute(), 60.0f);
    structure.create44TimeSignature(1);
    ASSERT_EQ(structure.sectionTempoCount(), 1u);
    EXPECT_EQ(structure.sectionTempo(0).value, 100.0f);
    EXPECT_EQ(structure.quartersPerMinute(size_t(15)), 100.0f);
    // A sixteenth lasts 15 / tempo seconds: 0.15 at a tempo of 100, and 2.4 seconds for the bar.
    // The tolerance allows for rounding in the sum.
    EXPECT_NEAR(structure.songDurationSeconds(), 16 * 15.0 / 100.0, 1e-5);
}

TEST(TimeStructure, AddTempoKeepsSectionsSortedAndReplacesSameStart)
{
    SongTimeStructure structure;
    structure.addTempo(Section(SongTime(2, 0.0f), 90.0f));
    structure.addTempo(Section(SongTime(0, 0.0f), 60.0f));
    structure.addTempo(Section(SongTime(1, 4.0f), 70.0f));
    // The same start as the section before it, so it replaces that one: four calls leave three
    // sections.
    structure.addTempo(Section(SongTime(1, 4.0f), 75.0f));
    ASSERT_EQ(structure.sectionTempoCount(), 3u);
    EXPECT_EQ(structure.sectionTempo(0).value, 60.0f);
    EXPECT_EQ(structure.sectionTempo(1).value, 75.0f);
    EXPECT_EQ(structure.sectionTempo(2).value, 90.0f);
    EXPECT_EQ(structure.tempoAt(SongTime(1, 4.0f)).value, 75.0f);
    // The section in force is the last one starting at or before the position: 3.9 is still ahead
    // of the start at 4, so the opening tempo holds. These lookups work although the structure has
    // no bars.
    EXPECT_EQ(structure.tempoAt(SongTime(1, 3.9f)).value, 60.0f);
    EXPECT_EQ(structure.tempoAt(SongTime(9, 0.0f)).value, 90.0f);
}

TEST(TimeStructure, BadTempoIsRefusedAndLeavesTheStructureAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Builds a new structure at each call, so the expected state cannot be touched by the edit
    // under test.
    const auto fixture = [] {
        SongTimeStructure structure;
        structure.create44TimeSignature(2);
        structure.setFixedTempo(120.0f);
        return structure;
    };

    Section badUnit(SongTime(1, 0.0f), 80.0f);
    // The casts make enum values that addTempo does not accept; the tempo of 80 is valid, so the
    // unit alone is the reason for the refusal.
    badUnit.beatUnit = Scorebase::BeatUnit(7);
    const Section badType(SongTime(1, 0.0f), SongTimeStructure::TempoType(3), false);
    for (const Section& section :
        {badUnit, badType, Section(SongTime(1, 0.0f), 0.0f), Section(SongTime(1, 0.0f), -60.0f),
            Section(SongTime(1, 0.0f), nan), Section(SongTime(1, 0.0f), infinity)}) {
        SongTimeStructure structure = fixture();
        TraceCapture capture;
        structure.addTempo(section);
        EXPECT_TRUE(capture.contains(Trace::Error, "SongTimeStructure::addTempo # Adding invalid tempo"));
        EXPECT_EQ(structure, fixture()) << section.value;
    }
    for (const float value : {0.0f, -1.0f, nan, infinity}) {
        SongTimeStructure structure = fixture();
        TraceCapture capture;
        structure.setFixedTempo(value);
        EXPECT_TRUE(capture.contains(Trace::Error, "SongTimeStructure::setFixedTempo #"));
        // Rebuilding first brings out a bad tempo that had been stored without reaching the beat
        // list yet.
        EXPECT_TRUE(structure.rebuildBeatList());
        // 32 sixteenths at 120 take 0.125 seconds each. That step is exact in binary, so the sum
        // can be compared without a tolerance.
        EXPECT_EQ(structure.songDurationSeconds(), 4.0) << value;
    }

    // Ramps and returns carry no tempo of their own, so their placeholder value is no reason to refuse.
    SongTimeStructure structure;
    structure.addTempo(Section(SongTime(1, 0.0f), SongTimeStructure::TempoRitardando, false));
    structure.addTempo(Section(SongTime(2, 0.0f), SongTimeStructure::TempoConstant, true));
    // No bars were created, so there is no default section to count besides these two.
    EXPECT_EQ(structure.sectionTempoCount(), 2u);
}

// The factor multiplies the tempo, and a sixteenth lasts 15 / tempo seconds, so a factor of zero
// would give it no finite length. Only finite factors above zero are taken.
TEST(TimeStructure, BadFermataFactorIsRefused)
{
    for (const float factor :
        {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SongTimeStructure structure;
        structure.appendFermata(Fermata(SongTime(0, 0.0f), SongTime(0, 4.0f), factor));
        EXPECT_EQ(structure.fermataCount(), 0u) << factor;
    }
}

TEST(TimeStructure, OverlappingFermataIsTracedButKept)
{
    SongTimeStructure structure;
    structure.appendFermata(Fermata(SongTime(0, 0.0f), SongTime(0, 8.0f)));
    // Set up after the first fermata, so that what it records comes from the second. The trace
    // gives positions in quarters: sixteenths 8 and 4 appear as 2.000 and 1.000.
    TraceCapture capture;
    structure.appendFermata(Fermata(SongTime(0, 4.0f), SongTime(0, 12.0f)));
    EXPECT_TRUE(capture.contains(Trace::Error,
        "SongTimeStructure::appendFermata # Fermata begins before the previous ends (old end: 0:2.000 new begin: "
        "0:1.000)"));
    EXPECT_EQ(structure.fermataCount(), 2u);
}

TEST(TimeStructure, LookupsByBarNeverThrow)
{
    SongTimeStructure structure;
    {
        TraceCapture capture;
        // With no bars at all the lookup still returns a usable reference, to a 4/4 signature, and
        // traces an error. The two lookups in this block account for the count of 2 below.
        TimeSignature& missing = structure.timeSignature(3);
        EXPECT_EQ(missing, TimeSignature(4, 4));
        missing.setBeats(7); // writing through the answer must not leak into the next one
        EXPECT_EQ(structure.timeSignature(3), TimeSignature(4, 4));
        EXPECT_EQ(capture.count(Trace::Error, "SongTimeStructure::timeSignature #"), 2);
        EXPECT_EQ(structure.sectionTempo(5).value, 100.0f);
    }
    structure.setTimeSignatures({TimeSignature(3, 4), TimeSignature(6, 8)});
    EXPECT_EQ(structure.timeSignature(1), TimeSignature(6, 8));
    EXPECT_EQ(structure.timeSignature(99), TimeSignature(6, 8)); // the nearest bar
    EXPECT_EQ(structure.firstTimeSignature(), TimeSignature(3, 4));
    EXPECT_EQ(SongTimeStructure().firstTimeSignature(), TimeSignature(4, 4));
}

TEST(TimeStructure, RepeatBarsCopiesBarsSectionsAndFermatas)
{
    SongTimeStructure structure;
    structure.setTimeSignatures({TimeSignature(4, 4), TimeSignature(3, 4), TimeSignature(4, 4), TimeSignature(2, 4)});
    structure.addTempo(Section(SongTime(0, 0.0f), 60.0f));
    structure.addTempo(Section(SongTime(1, 0.0f), 90.0f));
    structure.addTempo(Section(SongTime(2, 0.0f), 120.0f));
    structure.appendFermata(Fermata(SongTime(1, 0.0f), SongTime(1, 4.0f)));
    // Both bar numbers are inclusive. Bars 0 and 1 are appended as bars 4 and 5, and the sections
    // and the fermata inside them are copied with their bars shifted by 4.
    ASSERT_TRUE(structure.repeatBars(0, 1));
    ASSERT_EQ(structure.measureCount(), 6u);
    EXPECT_EQ(structure.timeSignature(4), TimeSignature(4, 4));
    EXPECT_EQ(structure.timeSignature(5), TimeSignature(3, 4));
    // The four original bars take 52 sixteenths and the copied 4/4 bar 16 more, so bar 5 starts at
    // 68.
    EXPECT_EQ(structure.songTimeToSixteenths(SongTime(5, 0.0f)), 16.0 + 12 + 16 + 8 + 16);
    ASSERT_EQ(structure.sectionTempoCount(), 5u);
    EXPECT_EQ(structure.sectionTempo(3), Section(SongTime(4, 0.0f), 60.0f));
    EXPECT_EQ(structure.sectionTempo(4), Section(SongTime(5, 0.0f), 90.0f));
    ASSERT_EQ(structure.fermataCount(), 2u);

    EXPECT_TRUE(structure.rebuildBeatList());
    EXPECT_EQ(structure.quartersPerMinute(size_t(16 + 12 + 16 + 8 + 16)), 45.0f); // the copied fermata halves it

    // Bars beyond the list are traced and skipped, never thrown for.
    const SongTimeStructure before = structure;
    TraceCapture capture;
    // What it answers is not shown here: the structure is.
    (void)structure.repeatBars(20, 21);
    (void)structure.repeatBars(-3, -1);
    EXPECT_EQ(structure, before);
    // One trace for each missing bar: 20 and 21 from the first call, -3, -2 and -1 from the
    // second.
    EXPECT_EQ(capture.count(Trace::Error, "SongTimeStructure::repeatBars # Bar"), 5);
}

TEST(TimeStructure, PrependEmptyBarsMovesTempoSections)
{
    SongTimeStructure structure;
    structure.addTempo(Section(SongTime(0, 0.0f), 60.0f));
    structure.addTempo(Section(SongTime(1, 0.0f), 120.0f));
    structure.setTimeSignatures({TimeSignature(3, 4), TimeSignature(4, 4)});
    structure.appendFermata(Fermata(SongTime(1, 0.0f), SongTime(1, 4.0f)));
    // The new bars take the signature of the first bar. The two old sections move from bars 0 and
    // 1 to 2 and 3, and two more are added in front of them, which makes four.
    ASSERT_TRUE(structure.prependEmptyBars(2));
    ASSERT_EQ(structure.measureCount(), 4u);
    EXPECT_EQ(structure.timeSignature(0), TimeSignature(3, 4));
    ASSERT_EQ(structure.sectionTempoCount(), 4u);
    EXPECT_EQ(structure.tempoAt(SongTime(2, 0.0f)).value, 60.0f);
    EXPECT_EQ(structure.tempoAt(SongTime(3, 0.0f)).value, 120.0f);
    // Three 3/4 bars and the 4/4 bar. Bar 1 starts at entry 12; the fermata is still there and
    // halves the tempo of 60 to 30.
    EXPECT_EQ(structure.sixteenthCount(), 12u * 3 + 16); // rebuilt
    // Fermatas stay at their bars.
    EXPECT_EQ(structure.quartersPerMinute(size_t(12)), 30.0f);

    SongTimeStructure empty;
    // With no first bar to copy a signature from, nothing is added, and that counts as success.
    EXPECT_TRUE(empty.prependEmptyBars(3));
    EXPECT_EQ(empty.measureCount(), 0u);
}

TEST(TimeStructure, BarsBeyondTheLastStorableBarAreRefused)
{
    // Two bars; a section in the last bar a stream holds, a fermata in bar 1 that ends there.
    SongTimeStructure original;
    original.create44TimeSignature(2);
    original.addTempo(Section(SongTime(SongTime::maxBar, 0.0f), 90.0f));
    original.appendFermata(Fermata(SongTime(1, 0.0f), SongTime(SongTime::maxBar, 0.0f)));
    // The default section at bar 0 and the one at maxBar.
    ASSERT_EQ(original.sectionTempoCount(), 2u);
    ASSERT_EQ(original.fermataCount(), 1u);
    struct Case
    {
        const char* what;
        // Runs one edit and, where the call returns a result, checks that result as well.
        std::function<void(SongTimeStructure&)> change;
        const char* trace;
    };
    const int beyond = SongTime::maxBar + 1;
    // With two bars, repeating bar 1 would copy it to bar 2 and push the fermata's end from maxBar
    // to maxBar + 1. The last case moves by the largest int, where adding a later section's bar
    // number would overflow; it is refused at the section in bar 0 already.
    const Case cases[] = {
        {"prepending moves the last section", [](auto& s) { EXPECT_FALSE(s.prependEmptyBars(1)); },
            "SongTimeStructure::prependEmptyBars # The section at 16777216:0.000 cannot move 1 bars"},
        {"repeating moves the fermata's end", [](auto& s) { EXPECT_FALSE(s.repeatBars(1, 1)); },
            "SongTimeStructure::repeatBars # The fermata at 1:0.000 to 16777216:0.000 cannot move 1 bars"},
        {"a section beyond", [&](auto& s) { s.addTempo(Section(SongTime(beyond, 0.0f), 60.0f)); },
            "SongTimeStructure::addTempo # Adding invalid tempo"},
        {"a fermata ending beyond",
            [&](auto& s) { s.appendFermata(Fermata(SongTime(1, 8.0f), SongTime(beyond, 0.0f))); },
            "SongTimeStructure::appendFermata # Refusing fermata at 1:2.000 to 16777217:0.000"},
        {"prepending as many bars as an int holds",
            [](auto& s) { EXPECT_FALSE(s.prependEmptyBars(std::numeric_limits<int>::max())); },
            "SongTimeStructure::prependEmptyBars # The section at 0:0.000 cannot move 2147483647 bars"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongTimeStructure structure = original;
        TraceCapture capture;
        c.change(structure);
        EXPECT_TRUE(capture.contains(Trace::Error, c.trace)) << capture.dump().constData();
        // All sections and fermatas have to be checked before the first one is moved, or a refusal
        // would leave the structure half changed.
        EXPECT_EQ(structure, original);
        EXPECT_EQ(structure.measureCount(), 2u);
    }

    // Up to the last bar they move.
    SongTimeStructure structure;
    structure.create44TimeSignature(2);
    structure.addTempo(Section(SongTime(SongTime::maxBar - 1, 0.0f), 90.0f));
    EXPECT_TRUE(structure.prependEmptyBars(1));
    EXPECT_EQ(structure.sectionTempo(structure.sectionTempoCount() - 1).time.bar, SongTime::maxBar);
    // After the prepend there are three bars, so repeating bar 1 shifts its fermata by 2 and the
    // end lands exactly on maxBar.
    structure.appendFermata(Fermata(SongTime(1, 0.0f), SongTime(SongTime::maxBar - 2, 0.0f)));
    EXPECT_TRUE(structure.repeatBars(1, 1));
    EXPECT_EQ(structure.fermataCount(), 2u);
}

TEST(TimeStructure, RemoveTempoChangesKeepsTheFirstSection)
{
    SongTimeStructure structure;
    structure.create44TimeSignature(4);
    // Replaces the default section at 0:0 but leaves the beat list alone, which is why entry 0
    // below still plays at 100.
    structure.addTempo(Section(SongTime(0, 0.0f), 60.0f));
    structure.removeTempoChanges();
    EXPECT_EQ(structure.sectionTempoCount(), 1u);
    EXPECT_EQ(structure.quartersPerMinute(size_t(0)), 100.0f); // one section: nothing done, not even a rebuild

    structure.addTempo(Section(SongTime(1, 0.0f), SongTimeStructure::TempoAccelerando, false));
    structure.addTempo(Section(SongTime(2, 0.0f), 120.0f));
    structure.removeTempoChanges();
    EXPECT_EQ(structure.sectionTempoCount(), 1u);
    // Entry 63 is the last sixteenth of the four bars. It plays at 60 because this time sections
    // were removed and the list was rebuilt.
    EXPECT_EQ(structure.quartersPerMinute(size_t(63)), 60.0f);
    EXPECT_FALSE(structure.hasTempoChanges());
}

TEST(TimeStructure, HasTempoChanges)
{
    struct Case
    {
        std::vector<Section> sections;
        bool expected;
    };
    // A step of 0.05 is too small to count as a change and a step of 1 is enough. A ramp counts
    // whatever its tempo value, since it has none of its own.
    const Case cases[] = {
        {{}, false},
        {{Section(SongTime(0, 0.0f), 60.0f)}, false},
        {{Section(SongTime(0, 0.0f), 60.0f), Section(SongTime(1, 0.0f), 60.05f)}, false},
        {{Section(SongTime(0, 0.0f), 60.0f), Section(SongTime(1, 0.0f), 61.0f)}, true},
        {{Section(SongTime(0, 0.0f), 60.0f), Section(SongTime(1, 0.0f), SongTimeStructure::TempoRitardando, false)},
            true},
    };
    for (const Case& c : cases) {
        SongTimeStructure structure;
        for (const Section& section : c.sections)
            structure.addTempo(section);
        EXPECT_EQ(structure.hasTempoChanges(), c.expected) << c.sections.size();
    }
}

TEST(TimeStructure, CopiesAreIndependentAndCompareByContent)
{
    SongTimeStructure structure;
    structure.create44TimeSignature(2);
    structure.setFixedTempo(120.0f);
    structure.appendFermata(Fermata(SongTime(1, 0.0f), SongTime(1, 4.0f)));
    EXPECT_TRUE(structure.rebuildBeatList());
    const std::shared_ptr<SongTimeStructure> copy = structure.clone();
    EXPECT_EQ(*copy, structure);
    // The clone answers without a rebuild of its own, so the beat list is copied along with the
    // content.
    EXPECT_EQ(copy->songDurationSeconds(), structure.songDurationSeconds());

    // Changes only the clone. The original keeps its single section, so the two share no section
    // list.
    copy->addTempo(Section(SongTime(1, 0.0f), 60.0f));
    EXPECT_FALSE(*copy == structure);
    EXPECT_EQ(structure.sectionTempoCount(), 1u);

    structure.clear();
    EXPECT_EQ(structure, SongTimeStructure());
    EXPECT_EQ(structure.sixteenthCount(), 0u);
}

TEST(TimeStructure, PositionsOutsideTheBarsExtrapolate)
{
    SongTimeStructure structure;
    // Without bars there is no bar length to extrapolate from, so any position maps to 0.
    EXPECT_EQ(structure.songTimeToSixteenths(SongTime(3, 2.0f)), 0.0);
    structure.setTimeSignatures({TimeSignature(4, 4), TimeSignature(3, 4)});
    EXPECT_EQ(structure.songTimeToSixteenths(SongTime(2, 1.0f)), 16.0 + 12 + 1);
    // Bars past the end count as long as the last one: bar 1 starts at 16, three more steps of 12
    // reach 52, and the second argument is added on top.
    EXPECT_EQ(structure.songTimeToSixteenths(SongTime(4, 0.0f), 0.5f), 16.0 + 36 + 0.5);
    EXPECT_TRUE(structure.rebuildBeatList());
    EXPECT_EQ(structure.sixteenthToSongTime(30.0), SongTime(1, 13.0f)); // beyond the end
    EXPECT_EQ(structure.sixteenthToSongTime(-2.0), SongTime(1, -19.0f));
    // Whole bars are taken off the sum: 14 + 4 = 18 less 16 leaves 1:2, and 14 + 16 = 30 less 16
    // and 12 leaves 2:2. From bar 1, 10 + 6 = 16 less 12 leaves 2:4, one bar past the list.
    EXPECT_EQ(structure.timeAfterDuration(SongTime(0, 14.0f), 4.0f), SongTime(1, 2.0f));
    EXPECT_EQ(structure.timeAfterDuration(SongTime(0, 14.0f), 16.0f), SongTime(2, 2.0f));
    EXPECT_EQ(structure.timeAfterDuration(SongTime(1, 10.0f), 6.0f), SongTime(2, 4.0f)); // not wrapped past the list
    EXPECT_EQ(structure.lastSongTime().bar, 1);
    // The last time lies 0.001 sixteenths before the end of the 3/4 bar, so it still belongs to
    // bar 1 and not to a bar 2 that does not exist.
    EXPECT_FLOAT_EQ(structure.lastSongTime().sixteenth, 11.999f);
    EXPECT_EQ(SongTimeStructure().lastSongTime(), SongTime());
    EXPECT_EQ(SongTimeStructure().songDurationSeconds(), 0.0);
}

/*
 * Tests how tempos, ramps, returns and fermatas become a list with one tempo per sixteenth, and
 * how that list converts between seconds and song positions. Tempos, time signatures and fermatas
 * are put in place first, then the list is built, and only then are conversions asked for. Simple
 * cases are checked against numbers worked out by hand. For a mixed piece, two plain walks over
 * the list serve as a reference that must agree exactly, whatever was looked up before.
 */
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Scorebase::SongTime;
using Scorebase::SongTimeStructure;
using Scorebase::TimeSignature;
using Section = SongTimeStructure::SectionTempo;
using Fermata = SongTimeStructure::Fermata;

namespace {

constexpr auto accelerando = SongTimeStructure::TempoAccelerando;
constexpr auto ritardando = SongTimeStructure::TempoRitardando;

// Sections are passed in time order. The bars come last because that call builds the beat list,
// which has to see the tempos; callers read tempos per sixteenth straight after.
SongTimeStructure fourFour(int bars, std::initializer_list<Section> sections)
{
    SongTimeStructure structure;
    for (const Section& section : sections)
        structure.addTempo(section);
    structure.create44TimeSignature(bars);
    return structure;
}

// The conversions as plain walks over the beat list from its start, to hold the cursors and
// searches of the structure against.
SongTime walkSecondsToSongTime(const SongTimeStructure& structure, double seconds)
{
    double before = 0.0;
    for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
        // A quarter lasts 60 / tempo seconds and a sixteenth a quarter of that, hence 15 / tempo:
        // 0.125 s at 120.
        const float duration = 15.0f / structure.quartersPerMinute(k);
        // Strictly greater, so a time exactly on a boundary belongs to the entry that starts
        // there. Negative seconds stop at the first entry and give a negative sixteenth.
        if (before + duration > seconds) {
            const SongTime entry = structure.sixteenthToSongTime(double(k));
            return SongTime(entry.bar, float(entry.sixteenth + (seconds - before) / duration));
        }
        before += duration;
    }
    // Past the end the answer is one sixteenth behind the last entry, in the same bar. The
    // subtraction needs a list with at least one entry, because the count is unsigned.
    const SongTime last = structure.sixteenthToSongTime(double(structure.sixteenthCount() - 1));
    return SongTime(last.bar, last.sixteenth + 1);
}

double walkSongTimeToSeconds(const SongTimeStructure& structure, const SongTime& t)
{
    // The starts are rounded to float while the sum itself stays in double. Results are compared
    // for equality, so changing either precision here would make the walk differ in the last
    // digits.
    std::vector<float> starts;
    double running = 0.0;
    for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
        starts.push_back(float(running));
        running += 15.0f / structure.quartersPerMinute(k);
    }
    const auto endOf = [&](size_t k) { return double(starts[k] + 15.0f / structure.quartersPerMinute(k)); };
    // The negative bar is ruled out first; cast to size_t it would turn into a huge number.
    if (t.bar < 0 || size_t(t.bar) >= structure.measureCount())
        return endOf(starts.size() - 1);
    // Adding 0.5 before the cast rounds to the nearest entry, so a value slightly below a whole
    // number does not land one entry early.
    size_t i = size_t(float(structure.songTimeToSixteenths(SongTime(t.bar, 0.0f))) + 0.5f);
    float c = t.sixteenth;
    while (i < starts.size()) {
        // Negative positions stop here at once and reach back before the entry at that entry's own
        // tempo. Larger ones use up one sixteenth per entry and so cross bar lines: 17 in a bar of
        // 16 ends one sixteenth into the next bar.
        if (c < 1.0f)
            return double(starts[i] + c * 15.0f / structure.quartersPerMinute(i));
        c -= 1.0f;
        ++i;
    }
    return endOf(starts.size() - 1);
}

// Bars of three metres, constant tempos of two units, both ramps, a return and two fermatas.
SongTimeStructure mixedStructure()
{
    SongTimeStructure structure;
    // The bars last 16, 12, 12, 16, 16, 10, 16 and 12 sixteenths, 110 in all. They start at 0, 16,
    // 28, 40, 56, 72, 82 and 98.
    structure.setTimeSignatures({TimeSignature(4, 4), TimeSignature(3, 4), TimeSignature(6, 8), TimeSignature(4, 4),
        TimeSignature(2, 2), TimeSignature(5, 8), TimeSignature(4, 4), TimeSignature(3, 4)});
    structure.addTempo(Section(SongTime(0, 0.0f), 120.0f));
    structure.addTempo(Section(SongTime(1, 4.0f), ritardando, false));
    Section dotted(SongTime(2, 0.0f), 50.0f);
    // A dotted quarter is one and a half quarters, so 50 of them a minute are 75 quarters.
    dotted.beatUnit = Scorebase::BeatUnitDottedQuarter;
    structure.addTempo(dotted);
    structure.addTempo(Section(SongTime(4, 0.0f), accelerando, false));
    structure.addTempo(Section(SongTime(5, 2.0f), Scorebase::SongTimeStructure::TempoConstant, true));
    structure.appendFermata(Fermata(SongTime(3, 12.0f), SongTime(3, 16.0f)));
    // Starts in the middle of a sixteenth and has its own factor, unlike the first fermata, which
    // lies on whole entries and uses the default.
    structure.appendFermata(Fermata(SongTime(6, 2.5f), SongTime(6, 5.0f), 0.25f));
    // Built once everything is in place, since the list is derived from metres, tempos and
    // fermatas together.
    EXPECT_TRUE(structure.rebuildBeatList());
    return structure;
}

} // namespace

TEST(TempoMap, FixedTempoConvertsBothWaysExactly)
{
    SongTimeStructure structure;
    structure.createFixedTimeSignature(2, 3, 4);
    structure.setFixedTempo(60.0f);
    EXPECT_TRUE(structure.rebuildBeatList());
    // At 60 a sixteenth lasts 0.25 s, and bar 1 of 3/4 starts after 12 of them: (12 + 2) * 0.25 =
    // 3.5. Such values are exact in binary, which allows comparison without a tolerance.
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(1, 2.0f)), 3.5);
    EXPECT_EQ(structure.secondsToSongTime(3.5), SongTime(1, 2.0f));
    EXPECT_EQ(structure.secondsToSongTime(2.75), SongTime(0, 11.0f));
    EXPECT_EQ(structure.secondsToSongTime(3.0), SongTime(1, 0.0f)); // a bar line belongs to the bar it opens
    // The second argument is an offset in sixteenths: (1 + 1.5) * 0.25 = 0.625.
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(0, 1.0f), 1.5), 0.625);
    EXPECT_EQ(structure.songDurationSeconds(), 6.0);
}

TEST(TempoMap, PositionsRunOnAcrossBarsAndStopAtTheEnd)
{
    SongTimeStructure structure = fourFour(2, {Section(SongTime(0, 0.0f), 120.0f)});
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(0, 20.0f)), structure.songTimeToSeconds(SongTime(1, 4.0f)));
    // A bar outside the song, on either side, gives the song's duration, as do a far too large
    // sixteenth and one that is not a number.
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(5, 0.0f)), structure.songDurationSeconds());
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(-1, 0.0f)), structure.songDurationSeconds());
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(0, 1e9f)), structure.songDurationSeconds());
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(1, std::numeric_limits<float>::quiet_NaN())),
        structure.songDurationSeconds());
    // Before the start the first tempo is extended backwards: -2 * 0.125 s = -0.25 s.
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(0, -2.0f)), -0.25);

    // The song end in both forms: the time past the last sixteenth, and the last time inside it.
    EXPECT_EQ(structure.songDurationSeconds(), 4.0);
    EXPECT_EQ(structure.secondsToSongTime(4.0), SongTime(1, 16.0f));
    EXPECT_EQ(structure.secondsToSongTime(1e9), SongTime(1, 16.0f));
    // Unlike the position past the end, the last song time must still lie inside the final bar and
    // convert to less than the duration.
    EXPECT_EQ(structure.lastSongTime().bar, 1);
    EXPECT_LT(structure.songTimeToSeconds(structure.lastSongTime()), 4.0);
    EXPECT_EQ(structure.secondsToSongTime(-0.0625), SongTime(0, -0.5f));
    // Without a beat list there is nothing to search, and the answer is the zero position.
    EXPECT_EQ(SongTimeStructure().secondsToSongTime(3.0), SongTime());
}

TEST(TempoMap, RitardandoRampsLinearlyToTheNextTempo)
{
    SongTimeStructure structure = fourFour(3,
        {Section(SongTime(0, 0.0f), 100.0f), Section(SongTime(1, 0.0f), ritardando, false),
            Section(SongTime(2, 0.0f), 60.0f)});
    // The ramp falls by (100 - 60) / 16 = 2.5 per entry. Its last entry is therefore 62.5, and 60
    // is reached only where the next section starts.
    for (size_t k = 16; k < 32; ++k)
        EXPECT_FLOAT_EQ(structure.quartersPerMinute(k), 100.0f - 2.5f * float(k - 16)) << k;
    EXPECT_EQ(structure.quartersPerMinute(size_t(32)), 60.0f);
}

TEST(TempoMap, RampIntoATempoAimsPastTheResumedTempo)
{
    SongTimeStructure structure = fourFour(3,
        {Section(SongTime(0, 0.0f), 100.0f), Section(SongTime(1, 0.0f), ritardando, false),
            Section(SongTime(2, 0.0f), SongTimeStructure::TempoConstant, true)});
    // The section that follows resumes 100, which would leave the ramp flat. It heads for 80
    // percent of it instead: (100 - 80) / 16 = 1.25 per entry, followed by a jump back to 100.
    for (size_t k = 16; k < 32; ++k)
        EXPECT_FLOAT_EQ(structure.quartersPerMinute(k), 100.0f - 1.25f * float(k - 16)) << k;
    EXPECT_EQ(structure.quartersPerMinute(size_t(32)), 100.0f);
    // The returning section was given no tempo; building the list fills in the one it resumes.
    EXPECT_EQ(structure.sectionTempo(2).value, 100.0f);
}

TEST(TempoMap, FinalAccelerandoRisesToTheEnd)
{
    SongTimeStructure structure
        = fourFour(4, {Section(SongTime(0, 0.0f), 100.0f), Section(SongTime(2, 8.0f), accelerando, false)});
    EXPECT_EQ(structure.quartersPerMinute(size_t(39)), 100.0f);
    // With no section behind it the ramp runs to the end of the song and heads for 1.2 times its
    // starting tempo. Bar 2 plus 8 is entry 40, which leaves 24 entries for the rise of 20.
    for (size_t k = 40; k < 64; ++k)
        EXPECT_NEAR(structure.quartersPerMinute(k), 100.0 + 20.0 / 24.0 * double(k - 40), 1e-4) << k;
}

TEST(TempoMap, RampsNeverActAsATempoOfTheirOwn)
{
    // A ramp that opens the song plays at the default tempo, and so does the count-in.
    SongTimeStructure opening = fourFour(2, {Section(SongTime(0, 0.0f), accelerando, false)});
    EXPECT_EQ(opening.quartersPerMinute(size_t(0)), 100.0f);
    EXPECT_EQ(opening.firstTempo().quartersPerMinute(), 100.0f);

    // A ramp followed by another ramp heads for the last real tempo, not for a placeholder.
    TraceCapture capture;
    SongTimeStructure twoRamps = fourFour(3,
        {Section(SongTime(0, 0.0f), 80.0f), Section(SongTime(1, 0.0f), accelerando, false),
            Section(SongTime(2, 0.0f), ritardando, false)});
    for (size_t k = 0; k < 48; ++k)
        EXPECT_GE(twoRamps.quartersPerMinute(k), 64.0f) << k;
    // Between the two ramps the target is again 80, so the first one stays level. The second is
    // the last section and heads for 0.8 * 80 = 64, one quarter per minute less with each entry,
    // and so ends at 65.
    EXPECT_EQ(twoRamps.quartersPerMinute(size_t(31)), 80.0f);
    EXPECT_NEAR(twoRamps.quartersPerMinute(size_t(47)), 80.0 - 16.0 * 15.0 / 16.0, 1e-4);
    EXPECT_EQ(capture.count(Trace::Error, "Negative tempo"), 0);

    // "a tempo" with no tempo before it returns to the default.
    SongTimeStructure orphan = fourFour(2,
        {Section(SongTime(0, 0.0f), ritardando, false),
            Section(SongTime(1, 0.0f), SongTimeStructure::TempoConstant, true)});
    EXPECT_EQ(orphan.quartersPerMinute(size_t(16)), 100.0f);
    EXPECT_TRUE(std::isfinite(orphan.songDurationSeconds()));
}

TEST(TempoMap, FermataHoldsTheSixteenthsItCovers)
{
    SongTimeStructure structure;
    structure.setFixedTempo(120.0f);
    structure.appendFermata(Fermata(SongTime(0, 8.0f), SongTime(0, 12.0f)));
    structure.create44TimeSignature(1);
    // The default fermata halves the tempo. Its end is exclusive: entries 8 to 11 are held and 12
    // is back at 120.
    for (size_t k = 0; k < 16; ++k)
        EXPECT_EQ(structure.quartersPerMinute(k), k >= 8 && k < 12 ? 60.0f : 120.0f) << k;
    // Twelve entries of 0.125 s and four of 0.25 s make 2.5 s. Entry 8 starts at 1 s, so 1.125 s
    // is halfway through it.
    EXPECT_EQ(structure.songDurationSeconds(), 2.5);
    EXPECT_EQ(structure.songTimeToSeconds(SongTime(0, 12.0f)), 2.0);
    EXPECT_EQ(structure.secondsToSongTime(1.125), SongTime(0, 8.5f));
    EXPECT_EQ(structure.tempoQuartersPerMinute(SongTime(0, 9.0f)), 60.0f);
    EXPECT_EQ(structure.tempoQuartersPerMinute(SongTime(3, 0.0f)), 60.0f); // beyond the list
}

TEST(TempoMap, DurationStaysFiniteForExtremeTempos)
{
    const float tiny = 1e-30f;
    Section hugeHalves(SongTime(1, 0.0f), 3e38f);
    hugeHalves.beatUnit = Scorebase::BeatUnitDottedHalf; // 3 × 3e38 overflows a float
    // With one bar the later sections lie beyond the song. They come into reach once the bars are
    // set to two below.
    SongTimeStructure structure
        = fourFour(1, {Section(SongTime(0, 0.0f), tiny), hugeHalves, Section(SongTime(1, 8.0f), 0.5f)});
    structure.appendFermata(Fermata(SongTime(0, 0.0f), SongTime(0, 4.0f), tiny));
    structure.create44TimeSignature(2);
    // Placed after the earlier builds, so the messages checked below must come from the rebuild
    // that follows.
    TraceCapture capture;
    EXPECT_TRUE(structure.rebuildBeatList());
    EXPECT_TRUE(std::isfinite(structure.songDurationSeconds()));
    EXPECT_GT(structure.songDurationSeconds(), 0.0);
    EXPECT_TRUE(capture.contains(Trace::Warning, "SongTimeStructure::rebuildBeatList # Exceptional tempo"));
    EXPECT_TRUE(capture.contains(Trace::Error, "SongTimeStructure::rebuildBeatList # Negative tempo"));
    for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
        // Takes the middle of each entry, so that its duration enters the result as well as its
        // start.
        const SongTime t = structure.sixteenthToSongTime(double(k) + 0.5);
        EXPECT_TRUE(std::isfinite(structure.songTimeToSeconds(t))) << k;
    }
}

TEST(TempoMap, RampBetweenOverflowingTemposStaysFinite)
{
    // Both ends of the ramp are too large for a float once converted to quarters. A slope computed
    // from two infinities would not be a number and would spread to each entry of the ramp.
    Section huge(SongTime(0, 0.0f), 3e38f);
    huge.beatUnit = Scorebase::BeatUnitDottedHalf;
    Section hugeAgain = huge;
    hugeAgain.time = SongTime(2, 0.0f);
    SongTimeStructure structure
        = fourFour(3, {huge, Section(SongTime(1, 0.0f), SongTimeStructure::TempoRitardando, false), hugeAgain});
    EXPECT_TRUE(std::isfinite(structure.songDurationSeconds()));
    for (size_t k = 0; k < structure.sixteenthCount(); ++k)
        EXPECT_FALSE(std::isnan(structure.quartersPerMinute(k))) << k;
}

TEST(TempoMap, SectionInForceDoesNotDependOnTheLookupBefore)
{
    // The lookups below jump forwards and backwards on the same object, so a section remembered
    // from the previous lookup must not influence the next answer.
    SongTimeStructure structure = fourFour(
        4, {Section(SongTime(0, 0.0f), 60.0f), Section(SongTime(1, 0.0f), 90.0f), Section(SongTime(2, 0.0f), 120.0f)});
    EXPECT_EQ(structure.quartersPerMinute(SongTime(0, 3.0f)), 60.0f);
    EXPECT_EQ(structure.quartersPerMinute(SongTime(2, 0.0f)), 120.0f); // coming from before
    EXPECT_EQ(structure.quartersPerMinute(SongTime(3, 5.0f)), 120.0f);
    EXPECT_EQ(structure.quartersPerMinute(SongTime(1, 0.0f)), 90.0f); // coming from after
    EXPECT_EQ(structure.quartersPerMinute(SongTime(0, 0.0f)), 60.0f);
    // Without any section the answer is 60, not the 100 that an opening ramp starts from.
    EXPECT_EQ(SongTimeStructure().quartersPerMinute(SongTime(1, 0.0f)), 60.0f);
}

TEST(TempoMap, ConversionsAgreeWithAWalkFromTheStart)
{
    SongTimeStructure structure = mixedStructure();
    const double duration = structure.songDurationSeconds();
    ASSERT_GT(structure.sixteenthCount(), 100u);

    // Seconds forwards (as a clock), backwards and at random, each checked exactly.
    std::vector<double> seconds;
    // Runs from before the start to past the end, so the extension backwards and the stop at the
    // end are covered too.
    for (double s = -0.1; s < duration + 0.3; s += 0.0116)
        seconds.push_back(s);
    std::vector<double> backwards(seconds.rbegin(), seconds.rend());
    // A fixed seed keeps the sequence repeatable, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(-0.5, duration + 0.5);
    std::vector<double> shuffled;
    for (int i = 0; i < 500; ++i)
        shuffled.push_back(anywhere(random));
    // Every entry's exact start, where a lookup must answer with that entry and not the one before.
    std::vector<double> entryStarts;
    // Summed the same way as in the walk, a double gathering float durations, so each value hits
    // the boundary exactly.
    double running = 0.0;
    for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
        entryStarts.push_back(running);
        running += 15.0f / structure.quartersPerMinute(k);
    }
    // All series use the same object in turn: each one starts from whatever the previous one left
    // behind.
    for (const std::vector<double>* series : {&seconds, &backwards, &shuffled, &entryStarts}) {
        for (const double s : *series)
            ASSERT_EQ(structure.secondsToSongTime(s), walkSecondsToSongTime(structure, s)) << s;
    }

    // Entry starts are exact, positions inside bars and past their ends as well.
    for (size_t k = 0; k < structure.sixteenthCount(); ++k) {
        const SongTime entry = structure.sixteenthToSongTime(double(k));
        // The offsets cover the start, inside and very end of an entry, several entries ahead,
        // more than a whole bar, and a point before the entry.
        for (const float offset : {0.0f, 0.25f, 0.999f, 3.5f, 17.0f, -0.5f}) {
            const SongTime t(entry.bar, entry.sixteenth + offset);
            ASSERT_EQ(structure.songTimeToSeconds(t), walkSongTimeToSeconds(structure, t)) << k << " " << offset;
        }
    }

    // And one way undoes the other.
    for (double s = 0.0; s < duration; s += 0.037) {
        const SongTime t = structure.secondsToSongTime(s);
        // A tolerance is needed here because the position passes through a float on the way.
        ASSERT_NEAR(structure.songTimeToSeconds(t), s, 1e-4) << s;
    }
}

TEST(TempoMap, MixedStructureHoldsItsTempos)
{
    SongTimeStructure structure = mixedStructure();
    // Bar 1 starts at 16, the ritardando at 20, the dotted-quarter tempo (75 quarters) at bar 2 = 28.
    EXPECT_EQ(structure.quartersPerMinute(size_t(19)), 120.0f);
    // The ritardando covers the 8 entries from 20 to 28 and falls from 120 to 75, so one entry in
    // it has lost 45 / 8.
    EXPECT_FLOAT_EQ(structure.quartersPerMinute(size_t(21)), 120.0f - 45.0f / 8.0f);
    EXPECT_EQ(structure.quartersPerMinute(size_t(28)), 75.0f);
    // The first fermata holds the last quarter of bar 3 (starts at 40).
    EXPECT_EQ(structure.quartersPerMinute(size_t(40 + 11)), 75.0f);
    EXPECT_EQ(structure.quartersPerMinute(size_t(40 + 12)), 37.5f);
    // "a tempo" in bar 5 (starts at 72) returns to 75 and the accelerando heads for 75 × 1.2.
    EXPECT_EQ(structure.quartersPerMinute(size_t(74)), 75.0f);
    // Entry 73 is the last of the accelerando, just before the return at bar 5 plus 2.
    EXPECT_GT(structure.quartersPerMinute(size_t(73)), 75.0f);
    // The resumed value is kept in the section's own beat unit: 50 dotted quarters, not 75
    // quarters.
    EXPECT_EQ(structure.sectionTempo(4).value, 50.0f);
}

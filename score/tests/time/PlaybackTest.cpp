#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Scorebase::SongTime;
using Scorebase::SongTimeStructure;
using Section = SongTimeStructure::SectionTempo;

namespace {

SongTimeStructure atTempo(int bars, float quartersPerMinute)
{
    SongTimeStructure structure;
    structure.setFixedTempo(quartersPerMinute);
    structure.create44TimeSignature(bars);
    return structure;
}

} // namespace

TEST(Playback, ForwardMovesSmoothlyInsideASixteenth)
{
    SongTimeStructure structure = atTempo(1, 60.0f);
    structure.start(SongTime());
    structure.forward(0.1f);
    EXPECT_EQ(structure.currentSongTime().bar, 0);
    EXPECT_FLOAT_EQ(structure.currentSongTime().sixteenth, 0.4f);
    EXPECT_FALSE(structure.atEnd());
}

TEST(Playback, ForwardLandsOnEachSixteenthItCrosses)
{
    SongTimeStructure structure;
    structure.addTempo(Section(SongTime(0, 0.0f), 60.0f));
    structure.addTempo(Section(SongTime(0, 4.0f), 120.0f));
    structure.create44TimeSignature(1);
    // setTime drops the fraction from the position: 2.7 counts as the start of entry 2.
    structure.setTime(SongTime(0, 2.7f));
    EXPECT_DOUBLE_EQ(structure.beatIndexD(SongTime(0, 2.7f)), 2.0 + (2.7f - 2.0f));
    structure.forward(0.3f); // 1 sixteenth (0.25 s) to entry 3, then 0.05 s at 4 sixteenths per second
    EXPECT_FLOAT_EQ(structure.currentSongTime().sixteenth, 3.2f);
    structure.forward(0.25f); // 0.2 s to entry 4, then 0.05 s at 8 sixteenths per second
    EXPECT_FLOAT_EQ(structure.currentSongTime().sixteenth, 4.4f);
}

TEST(Playback, ForwardStopsAtTheEnd)
{
    SongTimeStructure structure = atTempo(1, 60.0f);
    structure.setTime(SongTime(0, 15.0f));
    structure.forward(0.125f);
    EXPECT_FALSE(structure.atEnd());
    structure.forward(2.0f);
    EXPECT_TRUE(structure.atEnd());
    structure.forward(1.0f); // nothing left to move over
    EXPECT_TRUE(structure.atEnd());
    EXPECT_TRUE(SongTimeStructure().atEnd());
}

TEST(Playback, CursorFollowsTheClock)
{
    SongTimeStructure structure;
    structure.addTempo(Section(SongTime(0, 0.0f), 120.0f));
    structure.addTempo(Section(SongTime(2, 0.0f), SongTimeStructure::TempoRitardando, false));
    structure.addTempo(Section(SongTime(4, 0.0f), 60.0f));
    structure.appendFermata(SongTimeStructure::Fermata(SongTime(5, 4.0f), SongTime(5, 8.0f)));
    structure.create44TimeSignature(8);
    structure.start(SongTime());

    // Audio blocks of 512 frames: the clock converted to song time drives the cursor, and forward
    // over the same blocks arrives at the same times.
    SongTimeStructure forwarded = structure;
    const double block = 512.0 / 44100.0;
    const double duration = structure.songDurationSeconds();
    SongTime previous(0, -1.0f);
    for (double clock = 0.0; clock < duration; clock += block) {
        const SongTime t = structure.secondsToSongTime(clock);
        structure.setTime(t);
        ASSERT_EQ(structure.currentSongTime(), t);
        ASSERT_LT(previous, t) << clock;
        ASSERT_NEAR(structure.songTimeToSeconds(t), clock, 1e-4) << clock;
        ASSERT_NEAR(
            forwarded.songTimeToSixteenths(forwarded.currentSongTime()), structure.songTimeToSixteenths(t), 1e-3)
            << clock;
        forwarded.forward(float(block));
        previous = t;
    }
    // Past the end the clock gives the time behind the last sixteenth; moving on reaches the end.
    EXPECT_EQ(structure.secondsToSongTime(duration), SongTime(7, 16.0f));
    forwarded.forward(float(block));
    EXPECT_TRUE(forwarded.atEnd());
}

TEST(Playback, StartBeyondTheBarsOnlySetsTheTime)
{
    SongTimeStructure structure = atTempo(4, 60.0f);
    structure.setTime(SongTime(1, 0.0f));
    TraceCapture capture;
    structure.start(SongTime(5, 0.0f));
    EXPECT_TRUE(capture.contains(Trace::Error, "SongTimeStructure::start # Bar 5 exceeds available range (4)"));
    EXPECT_EQ(structure.currentSongTime(), SongTime(5, 0.0f));
    // The position is still that of bar 1: moving on starts from there.
    structure.forward(0.25f);
    EXPECT_EQ(structure.currentSongTime(), SongTime(1, 1.0f));
}

TEST(Playback, StartRebuildsAndPositions)
{
    SongTimeStructure structure;
    structure.setFixedTempo(120.0f);
    structure.setTimeSignatures({Scorebase::TimeSignature(3, 4), Scorebase::TimeSignature(3, 4)});
    EXPECT_EQ(structure.sixteenthCount(), 0u);
    structure.start(SongTime(1, 0.0f));
    EXPECT_EQ(structure.sixteenthCount(), 24u);
    structure.forward(0.125f);
    EXPECT_EQ(structure.currentSongTime(), SongTime(1, 1.0f));
    EXPECT_EQ(structure.beatIndexD(SongTime(0, -1.0f)), -1.0); // before the first entry
}

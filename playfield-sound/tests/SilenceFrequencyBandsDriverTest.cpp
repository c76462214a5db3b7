/*
 * Runs the driver over a real violin melody and looks at the bands that end up in the silencer.
 * The fixture prepares its own list of timed notes with the same track, timing and instrument as
 * the driver, so the note indices found on the bands can be looked up in that list. The silencer
 * is shared with the driver, which lets the tests read the result of each update directly.
 */
#include <Playfield/SilenceFrequencyBandsDriver.h>

#include <KorvTest/AllocationCounter.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/TimedNotes.h>
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <cmath>

using Playfield::SilenceFrequencyBandsDriver;
using Timbrekit::SilenceFrequencyBands;

namespace {

class SilencedMelody : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scorebase::MusicXMLParser parser;
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // for a missing score.
        ASSERT_TRUE(parser.parseFile(QStringLiteral(KORV_SHARED_DATA_DIR "/../assets/scores/violin-melody.musicxml"),
            Scorebase::MusicXMLParser::Params()));
        song = parser.asSong();
        timed.prepare(song->track(0), song->timing(), 0, Voicebook::Instruments::violinId());
        ASSERT_GE(timed.size(), 3u);
        driver.setScore(song->track(0), song->timing());
        driver.setInstrument(Voicebook::Instruments::violinId(), 440.0f);
        // This has to come before setSilencer, which builds the bands with the count it finds.
        driver.m_maxOverToneCount = 4;
        silencer = std::make_shared<SilenceFrequencyBands::Definition>();
        driver.setSilencer(silencer);
    }

    // Lists the first note index of each band and drops repeats that follow one another. A note
    // whose bands are not adjacent would appear twice, which does no harm to a caller that checks
    // each entry.
    std::vector<int> notesWithBands() const
    {
        std::vector<int> notes;
        for (const auto& band : silencer->stopBands()) {
            if (notes.empty() || notes.back() != band.noteIndices.front())
                notes.push_back(band.noteIndices.front());
        }
        return notes;
    }

    std::shared_ptr<Scorebase::Song> song;
    Scorebase::TimedNotes timed;
    SilenceFrequencyBandsDriver driver;
    std::shared_ptr<SilenceFrequencyBands::Definition> silencer;
};

} // namespace

TEST_F(SilencedMelody, TheNoteDueNowHasBandsOnItsOvertones)
{
    const auto& first = timed.note(0);
    driver.update(first.beginSeconds + 0.01);
    const auto bands = silencer->stopBands();
    ASSERT_EQ(bands.size(), 4u);
    // Works out the pitch with the driver's own formula: key 69 is 440 Hz, and each 12 keys double
    // it.
    const int key = int(first.event.playNoteNumber(timed.instrument()));
    const float fundamental = 440.0f * std::pow(2.0f, float(key - 69) / 12.0f);
    for (size_t k = 0; k < bands.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(bands[k].frequency, fundamental * float(k + 1), 0.01f);
        EXPECT_TRUE(bands[k].hasNoteIndex(0));
        EXPECT_LT(bands[k].lowZero, bands[k].frequency);
        EXPECT_GT(bands[k].highZero, bands[k].frequency);
    }
}

TEST_F(SilencedMelody, BandsFollowTheSongAndAreRemovedOnceIdle)
{
    // Walk through the song in 10 ms steps; the bands present are always of notes due then.
    const double end = timed.back().endSeconds + 1.0;
    // The walk goes on for a second past the last note, which leaves room for the tail and for the
    // idle bands to be removed before the count is checked.
    for (double t = 0.0; t < end; t += 0.01) {
        driver.update(t);
        for (int index : notesWithBands()) {
            const auto& note = timed.note(size_t(index));
            // The small slack absorbs the rounding that builds up from adding 0.01 again and
            // again.
            ASSERT_GE(t, note.beginSeconds - SilenceFrequencyBandsDriver::leadSeconds - 1e-6);
            // Removal takes a few steps after the note is no longer touched.
            ASSERT_LE(t, note.endSeconds + SilenceFrequencyBandsDriver::tailSeconds + 0.01 * (silencer->timeout() + 3));
        }
    }
    EXPECT_EQ(silencer->stopBandCount(), 0u);
    EXPECT_GT(silencer->rangeHistory()->sampleCount(), 0);
}

TEST_F(SilencedMelody, TouchingTheBandsOfANoteAllocatesNothing)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    const double t = timed.note(0).beginSeconds + 0.01;
    driver.update(t); // the note's bands are copied into the silencer once
    KorvTest::AllocationCounter counter;
    // The times run from 10 to 19.9 ms after the note's start and never go back, so each update
    // finds the note already in the silencer and just touches it.
    for (int i = 0; i < 100; ++i)
        driver.update(t + 0.0001 * i);
    EXPECT_EQ(counter.count(), 0);
}

TEST(SilenceFrequencyBandsDriver, WithoutScoreOrSilencerUpdateDoesNothing)
{
    SilenceFrequencyBandsDriver driver;
    // The first update has no silencer; the second has one but no notes, since no score was set
    // before setSilencer.
    driver.update(1.0);
    EXPECT_FALSE(driver.silencer());
    driver.setSilencer(std::make_shared<SilenceFrequencyBands::Definition>());
    driver.update(1.0);
    EXPECT_EQ(driver.noteCount(), 0u);
    EXPECT_EQ(driver.silencer()->stopBandCount(), 0u);
}

/*
 * Checks how a song's tracks are matched with instruments: the type chosen for an instrument id on
 * its own, then the seating of a whole song, then the refusal of a song with no tracks. Seating
 * returns the synthesizer and also writes channel numbers into the song passed to it, so the
 * second test reads both back and compares them by track index.
 */
#include "PlayedSongs.h"

#include <ScorePlayer/ExampleOrchestra.h>

#include <Scorebase/NoteSequenceEvent.h>

#include <Toneforge/Instrument.h>
#include <Toneforge/Synthesizer.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using ScorePlayer::ExampleOrchestra;
using Timbrekit::SynthesisExamples;

TEST(ExampleOrchestra, BowedStringsPlayTheSecondExampleEverythingElseTheFirst)
{
    const struct
    {
        const char* instrument;
        SynthesisExamples::InstrumentType type;
    } cases[] = {
        {"violin", SynthesisExamples::BasicTestInstrument2},
        {"viola", SynthesisExamples::BasicTestInstrument2},
        {"cello", SynthesisExamples::BasicTestInstrument2},
        {"piano", SynthesisExamples::BasicTestInstrument1},
        {"flute", SynthesisExamples::BasicTestInstrument1},
        {"acoustic-guitar", SynthesisExamples::BasicTestInstrument1},
        {"", SynthesisExamples::BasicTestInstrument1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExampleOrchestra::instrumentTypeFor(Voicebook::InstrumentId(c.instrument)), c.type) << c.instrument;
}

TEST(ExampleOrchestra, EveryTrackPlaysOnAChannelOfItsOwn)
{
    const auto song = PlayerTest::song(1);
    song->addTrack(PlayerTest::track({{Scorebase::SongTime(0, 0.0f), 67, 4.0f}}, "violin"));
    song->addTrack(PlayerTest::track(
        {{Scorebase::SongTime(0, 0.0f), 48, 4.0f}, {Scorebase::SongTime(0, 8.0f), 55, 4.0f}}, "piano"));
    // Violin and cello share an instrument type, yet three instruments are expected below: tracks
    // of the same type are not merged onto one channel.
    song->addTrack(PlayerTest::track({{Scorebase::SongTime(0, 4.0f), 36, 4.0f}}, "cello"));

    const std::shared_ptr<Toneforge::Synthesizer> synthesizer = ExampleOrchestra::seat(*song);
    ASSERT_TRUE(synthesizer);
    // Indexed by channel, which follows the order the tracks were added: violin 0, piano 1, cello
    // 2.
    const char* expected[] = {"basic-test-instrument-2", "basic-test-instrument-1", "basic-test-instrument-2"};
    EXPECT_EQ(synthesizer->instrumentCount(), 3u);
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        ASSERT_TRUE(synthesizer->instrument(channel));
        EXPECT_STREQ(synthesizer->instrument(channel)->instrumentId().c_str(), expected[channel]);
        const auto track = song->track(size_t(channel));
        EXPECT_EQ(track->channel(), channel);
        // Notes carry a channel besides the track's; the piano track has two, so numbering just
        // its first note would fail here.
        for (const auto& note : track->eventsByType<Scorebase::NoteSequenceEvent>())
            EXPECT_EQ(note->channel(), channel);
    }
}

TEST(ExampleOrchestra, ASongWithoutTracksGetsNoSynthesizer)
{
    KorvTest::TraceCapture traces;
    const auto song = PlayerTest::song(1);
    EXPECT_FALSE(ExampleOrchestra::seat(*song));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "ExampleOrchestra::seat # The song has no tracks"));
}

/*
 * Renders short songs through the sequencer into sample buffers and checks length, loudness, event
 * counts and the exact sum of voices. Some tests let Sequencer::synthesize build the synthesizer
 * from a sound definition; others pass one in, either a sounding one or a recorder whose list of
 * note events is then examined. The last test drives start, update and stop by hand, as a live
 * player would. Playing state lives in the Song, so sequencers that hold the same song pointer
 * also see the same progress.
 */
#include "RecordingSynthesizer.h"
#include "SequencerTestSupport.h"

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/Sequencer.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using SequencerTest::Note;

namespace {

// At 44100 samples a second a cycle of 441 lasts 10 ms, so 100 cycles make a second; the cycle
// counts expected below rest on this pair.
constexpr int cycleFrames = 441;
constexpr float sampleRate = 44100.0f;

// Gives 0 for an empty buffer, so a check against 0.1 fails for a missing rendering as well as for
// a silent one.
float loudest(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

} // namespace

// The voices of a synthesizer add up, so a song played offline is the sum of its notes played one
// by one, each in a synthesizer of the same sound with the same cycles. A note started a cycle early
// or late, cut short, left sounding or sent twice breaks the sum.
TEST(Sequencer, ASongRenderedOfflineIsTheSumOfItsNotesRenderedOneByOne)
{
    // A sixteenth lasts 0.125 s here: the notes sound from 0 to 0.5 s, 0.25 to 1 s, 1.5 to 1.8125
    // s and, in the second bar, 2.375 to 2.5 s. That covers an overlap, a gap and a bar line.
    const std::vector<Note> notes = {
        {SongTime(0, 0.0f), 60, 4.0f},
        {SongTime(0, 2.0f), 64, 6.0f}, // sounds together with the first
        {SongTime(0, 12.0f), 67, 2.5f},
        {SongTime(1, 3.0f), 72, 1.0f},
    };
    const auto definition = SequencerTest::soundDefinition();
    const auto song = SequencerTest::song(notes, 2, 0);
    int events = 0;
    const std::vector<float> whole
        = Sequencer::synthesize(song->track(0), *song->timing(), definition, cycleFrames, sampleRate, &events);
    // Four notes, each with one note-on and one note-off.
    EXPECT_EQ(events, 8);
    ASSERT_FALSE(whole.empty());
    EXPECT_GT(loudest(whole), 0.1f);

    std::vector<float> sum(whole.size(), 0.0f);
    for (const Note& note : notes) {
        // Keeps the two bars of the whole song and the note's own begin, so its samples fall at
        // the same index as in the whole rendering and can be added without an offset.
        const auto alone = SequencerTest::song({note}, 2, 0);
        const std::vector<float> rendered
            = Sequencer::synthesize(alone->track(0), *alone->timing(), definition, cycleFrames, sampleRate, nullptr);
        // Must stop the test on failure, as the loop below writes to sum at every index of
        // rendered.
        ASSERT_LE(rendered.size(), whole.size());
        for (size_t i = 0; i < rendered.size(); ++i)
            sum[i] += rendered[i];
    }
    // The tolerance leaves room for float rounding, since the voices may be added in another order
    // than here.
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR(whole[i], sum[i], 1e-5f) << "sample " << i << " (cycle " << i / cycleFrames << ")";
}

// From the file to the samples: four quarters at the default 100 a minute last 2.4 seconds.
TEST(Sequencer, RendersAMusicXmlScore)
{
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(KORV_TEST_DATA_DIR "/four-quarters.xml", MusicXMLParser::Params()));
    const std::shared_ptr<Song> song = parser.asSong();
    ASSERT_EQ(song->trackCount(), 1u);
    ASSERT_EQ(song->track(0)->channel(), 0);
    int events = 0;
    const std::vector<float> samples = Sequencer::synthesize(
        song->track(0), *song->timing(), SequencerTest::soundDefinition(), cycleFrames, sampleRate, &events);
    EXPECT_EQ(events, 8);
    // The 2.4 s of music plus the second that is rendered after completion.
    EXPECT_NEAR(double(samples.size()) / sampleRate, 3.4, 0.05);
    EXPECT_GT(loudest(samples), 0.1f);
}

// A song of two seconds completes after about 200 cycles of 441 samples; the rendering goes on
// until 100 cycles have been counted as completed, the completing one included.
TEST(Sequencer, RenderingEndsOneSecondAfterTheSongCompleted)
{
    // The note fills the last sixteenth of the only bar, from 1.875 to 2 s, so it ends together
    // with the song.
    const auto song = SequencerTest::song({{SongTime(0, 15.0f), 60, 1.0f}}, 1, 1);
    const auto synthesizer = SequencerTest::synthesizer(1);
    synthesizer->prepareForOperation();
    const std::vector<float> samples = Sequencer::synthesize(*synthesizer, song, cycleFrames, sampleRate, nullptr);
    EXPECT_EQ(samples.size() % cycleFrames, 0u);
    // 200 cycles of song and 100 counted as completed, one of them shared, make about 299; the
    // bounds allow for a cycle or so of rounding at the end of the song.
    EXPECT_GE(samples.size(), 298u * cycleFrames);
    EXPECT_LE(samples.size(), 302u * cycleFrames);
    EXPECT_TRUE(song->isCompleted());
    EXPECT_GT(loudest(samples), 0.1f);
}

TEST(Sequencer, SynthesizeRefusesWhatCannotBeRendered)
{
    struct Case
    {
        const char* name;
        bool withSong;
        int samplesPerCycle;
        float sampleRate;
        const char* trace;
    };
    const Case cases[] = {
        {"no song", false, cycleFrames, sampleRate, "Sequencer::synthesize # No song"},
        {"empty cycle", true, 0, sampleRate,
            "Sequencer::synthesize # Cycle of 0 samples at 44100.000000 a second makes no sense"},
        {"negative cycle", true, -64, sampleRate, "Cycle of -64 samples"},
        {"no rate", true, cycleFrames, 0.0f, "Cycle of 441 samples at 0.000000 a second makes no sense"},
        {"rate not a number", true, cycleFrames, std::numeric_limits<float>::quiet_NaN(), "makes no sense"},
        {"other rate", true, cycleFrames, 48000.0f,
            "Sequencer::synthesize # The synthesizer renders at 44100 samples a second, not 48000.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSynthesizer synthesizer;
        // A value no rendering would report, so the check at the end of the loop shows that a
        // refusal leaves the caller's counter untouched.
        int events = -1;
        TraceCapture traces;
        const auto song = c.withSong ? SequencerTest::song({{SongTime(0, 0.0f), 60, 1.0f}}, 1, 1) : nullptr;
        EXPECT_TRUE(Sequencer::synthesize(synthesizer, song, c.samplesPerCycle, c.sampleRate, &events).empty());
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << traces.dump().constData();
        // The refusal has to come before the first event; otherwise a note could be left sounding
        // in a synthesizer that is never driven on.
        EXPECT_TRUE(synthesizer.records.empty());
        EXPECT_EQ(events, -1);
    }
}

// Bars appended without rebuilding the beat list leave its duration at nothing until the song
// starts; the rendering must still wait for the whole song, whose last note ends after 77 seconds.
TEST(Sequencer, ASongWhoseBeatListIsStaleIsRenderedToItsEnd)
{
    auto song = std::make_shared<Song>();
    // At 60 quarters a minute a bar of 4/4 lasts 4 s. Bar 19 begins at 76 s and its quarter note
    // ends at 77 s.
    song->timing()->setFixedTempo(60.0f);
    for (int bar = 0; bar < 20; ++bar)
        ASSERT_TRUE(song->timing()->appendTimeSignature(TimeSignature(4, 4)));
    song->addTrack(SequencerTest::track({{SongTime(19, 0.0f), 60, 4.0f}}, 1));
    // Secures the precondition: if appending ever rebuilt the beat list, the test would pass
    // without exercising the stale case.
    ASSERT_EQ(song->timing()->songDurationSeconds(), 0.0);
    RecordingSynthesizer synthesizer;
    TraceCapture traces;
    const std::vector<float> samples = Sequencer::synthesize(synthesizer, song, 4410, sampleRate, nullptr);
    EXPECT_EQ(traces.countAtLeast(Trace::Error), 0) << traces.dump().constData();
    EXPECT_EQ(synthesizer.count(true, 60), 1);
    EXPECT_EQ(synthesizer.count(false, 60), 1);
    EXPECT_GE(samples.size(), size_t(77 * 44100)) << "the note ends at 77 seconds";
}

TEST(Sequencer, PlaysItsSongAndCopiesPlayTheSameSong)
{
    Sequencer sequencer;
    RecordingSynthesizer synthesizer;
    {
        // Without a song each of the three calls reports one error and returns, and the sequencer
        // counts as completed, so a loop waiting for the end would not hang.
        TraceCapture traces;
        sequencer.start(SongTime(), synthesizer);
        sequencer.update(0.5f, synthesizer);
        sequencer.stop(synthesizer);
        EXPECT_TRUE(sequencer.isCompleted());
        EXPECT_EQ(traces.count(Trace::Error, "Sequencer::start # No song"), 1);
        EXPECT_EQ(traces.count(Trace::Error, "Sequencer::update # No song"), 1);
        EXPECT_EQ(traces.count(Trace::Error, "Sequencer::stop # No song"), 1);
    }

    const auto song = SequencerTest::song({{SongTime(0, 0.0f), 60, 2.0f}, {SongTime(0, 4.0f), 62, 2.0f}}, 1, 3);
    sequencer.setSong(song);
    // Copied before the original gives up its song; the copy shares the Song object but holds its
    // own pointer to it.
    Sequencer copy(sequencer);
    sequencer.setSong(nullptr);
    EXPECT_TRUE(sequencer.isCompleted()) << "the copy keeps its own song pointer";

    copy.start(SongTime(0, 4.0f), synthesizer);
    EXPECT_FALSE(copy.isCompleted());
    // Moves from 0.5 to 0.625 s. Key 62 lasts until 0.75 s, so only its note-on is due, and key 60
    // before the start time is skipped.
    copy.update(0.125f, synthesizer);
    ASSERT_EQ(synthesizer.records.size(), 1u);
    EXPECT_EQ(synthesizer.records[0].key, 62) << "started at the given time";
    EXPECT_EQ(synthesizer.records[0].channel, 3);
    copy.stop(synthesizer);
    // The note was still held, so stop itself has to send its note-off.
    EXPECT_EQ(synthesizer.stillSounding(), 0);

    Sequencer assigned;
    assigned = copy;
    assigned.start(SongTime(), synthesizer);
    // 30 blocks of 0.125 s make 3.75 s, well past the single bar of 2 s.
    for (int block = 0; block < 30; ++block)
        assigned.update(0.125f, synthesizer);
    EXPECT_TRUE(assigned.isCompleted());
    EXPECT_TRUE(copy.isCompleted()) << "one song";
}

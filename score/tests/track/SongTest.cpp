/*
 * Checks how a Song passes work on to its tracks and to the one time structure they share: lookups
 * by index, clearing, playback, and edits that must change both alike. Tracks with notes come from
 * trackWithNotes(), error messages are read back through a TraceCapture, and playback goes into a
 * RecordingSynthesizer whose records are then counted. Each test builds its own Song, so nothing
 * carries over to the next.
 */
#include "RecordingSynthesizer.h"
#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TempoSequenceEvent.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::NoteNumber;

namespace {

std::shared_ptr<SequenceTrack> trackWithNotes(std::initializer_list<SongTime> begins, int staff = 0)
{
    auto track = std::make_shared<SequenceTrack>();
    for (const SongTime& begin : begins)
        track->addSequenceEvent(ScoreTest::makeNote(begin, 60, 1.0f, staff));
    return track;
}

} // namespace

TEST(Song, TracksByIndex)
{
    Song song;
    song.addTrack(trackWithNotes({SongTime(3, 0.0f)}));
    song.addTrack(trackWithNotes({SongTime(2, 0.0f)}));
    TraceCapture traces;
    // A lookup beyond the tracks gives null without a trace, while erasing reports an error. Index
    // 2 is the first invalid one for two tracks, so it catches a bound that is off by one.
    EXPECT_EQ(song.track(5), nullptr);
    EXPECT_EQ(traces.lines().size(), 0);
    song.eraseTrack(2);
    EXPECT_TRUE(traces.contains(Trace::Error, "Song::eraseTrack # Index 2 >= size 2"));
    EXPECT_EQ(song.trackCount(), 2u);

    song.addTrack(std::make_shared<SequenceTrack>());
    // The earliest bar over the tracks counts: the bars are 3, 2 and none, which gives 2, and
    // erasing index 1 leaves 3. A track without notes must be passed over, not taken as bar 0.
    EXPECT_EQ(song.firstBarWithNotes(false), 2);
    song.eraseTrack(1);
    EXPECT_EQ(song.firstBarWithNotes(false), 3);
    song.clearTracks();
    EXPECT_EQ(song.firstBarWithNotes(false), -1);
    EXPECT_TRUE(song.isCompleted());
}

TEST(Song, NotesOnTheStaffOfATrack)
{
    Song song;
    auto track = trackWithNotes({SongTime(0, 0.0f), SongTime(0, 4.0f)}, 1);
    // The note comes from a temporary track, which lives until this statement ends. It puts one
    // note on staff 0, beside two notes and a rest on staff 1, so the counts also show that rests
    // are left out.
    track->addSequenceEvent(trackWithNotes({SongTime(1, 0.0f)}, 0)->event(0));
    NoteVisual restVisual;
    restVisual.staff = 1;
    track->addSequenceEvent(std::make_shared<RestSequenceEvent>(restVisual));
    song.addTrack(track);
    EXPECT_EQ(song.notesOnTrackStaff(0, 1), 2);
    EXPECT_EQ(song.notesOnTrackStaff(0, 0), 1);
    TraceCapture traces;
    EXPECT_EQ(song.notesOnTrackStaff(1, 0), 0);
    EXPECT_TRUE(traces.contains(Trace::Error, "Song::notesOnTrackStaff # Invalid track 1"));
}

TEST(Song, ClearKeepsItsTimeStructure)
{
    Song song;
    const auto timing = song.timing();
    timing->create44TimeSignature(4);
    song.addTrack(std::make_shared<SequenceTrack>());
    song.clear();
    // The same structure is emptied, not replaced, so a pointer taken before clear() still refers
    // to the song's timing.
    EXPECT_EQ(song.timing(), timing);
    EXPECT_EQ(timing->measureCount(), 0u);
    EXPECT_EQ(song.trackCount(), 0u);
}

TEST(Song, PlaysItsTracksAgainstItsTimeStructure)
{
    Song song;
    song.timing()->setFixedTempo(120.0f);
    song.timing()->create44TimeSignature(2);
    auto melody = trackWithNotes({SongTime(0, 0.0f), SongTime(1, 0.0f)});
    melody->setChannel(201);
    auto accompaniment = trackWithNotes({SongTime(0, 8.0f)});
    accompaniment->setChannel(202);
    song.addTrack(melody);
    song.addTrack(accompaniment);

    RecordingSynthesizer synthesizer;
    song.start(SongTime(), synthesizer);
    // At 120 a sixteenth lasts an eighth of a second; the song lasts four seconds.
    for (int block = 0; block < 40 && !song.isCompleted(); ++block)
        song.update(0.125f, synthesizer);
    // Two bars are 32 sixteenths, one per step. A song that does not complete leaves the loop at
    // 40 steps and fails here.
    EXPECT_TRUE(song.isCompleted());
    ASSERT_EQ(synthesizer.count(true, 60), 3);
    EXPECT_EQ(synthesizer.records[0].channel, 201);
    EXPECT_EQ(synthesizer.stillSounding(), 0);
    song.stop(synthesizer);
    EXPECT_EQ(synthesizer.stillSounding(), 0);
}

TEST(Song, TempoChangesAndEmptyBarsReachEveryTrack)
{
    Song song;
    song.timing()->addTempo(SongTimeStructure::SectionTempo(SongTime(0, 0.0f), 100.0f));
    song.timing()->addTempo(SongTimeStructure::SectionTempo(SongTime(1, 0.0f), 60.0f));
    song.timing()->create44TimeSignature(2);
    auto track = trackWithNotes({SongTime(0, 0.0f)});
    track->addSequenceEvent(
        std::make_shared<TempoSequenceEvent>(SongTimeStructure::SectionTempo(SongTime(0, 0.0f), 100.0f)));
    track->addSequenceEvent(
        std::make_shared<TempoSequenceEvent>(SongTimeStructure::SectionTempo(SongTime(1, 0.0f), 60.0f)));
    song.addTrack(track);

    song.removeTempoChanges();
    EXPECT_FALSE(song.timing()->hasTempoChanges());
    // The timing and the track's own tempo events must shrink together: the two marks at bars 0
    // and 1 become one.
    EXPECT_EQ(track->eventsByType<TempoSequenceEvent>().size(), 1u);

    EXPECT_TRUE(song.prependEmptyBars(1));
    EXPECT_EQ(song.timing()->measureCount(), 3u);
    EXPECT_EQ(song.firstBarWithNotes(false), 1);
}

TEST(Song, EmptyBarsThatOnePartRefusesChangeNoPart)
{
    struct Case
    {
        const char* what;
        SongTime section;
        SongTime lastNote;
        const char* trace;
    };
    const SongTime last(SongTime::maxBar, 0.0f);
    // In the first case track 0 could move but track 1 cannot; in the second both tracks could
    // move but the timing cannot. Either way the refusal has to come before the first change.
    const Case cases[] = {
        {"a note in the last bar", SongTime(1, 0.0f), last, "Song::prependEmptyBars # Track 1 has an event at"},
        {"a section in the last bar", last, SongTime(1, 0.0f), "SongTimeStructure::prependEmptyBars # The section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        song.timing()->create44TimeSignature(2);
        song.timing()->addTempo(SongTimeStructure::SectionTempo(c.section, 90.0f));
        song.addTrack(trackWithNotes({SongTime(0, 4.0f)}));
        song.addTrack(trackWithNotes({SongTime(0, 4.0f), c.lastNote}));
        // These are copies because the song's own objects would show a half-done change on both
        // sides of the comparison.
        const SongTimeStructure timing = *song.timing();
        const auto first = song.track(0)->clone();
        const auto second = song.track(1)->clone();
        TraceCapture traces;
        EXPECT_FALSE(song.prependEmptyBars(1));
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << traces.dump().constData();
        EXPECT_EQ(*song.timing(), timing);
        EXPECT_TRUE(song.track(0)->isIdentical(*first));
        EXPECT_TRUE(song.track(1)->isIdentical(*second));
    }
}

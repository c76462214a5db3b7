/*
 * Drives one track through a time structure and compares the note-on and note-off records that
 * reach the synthesizer. The fixture's helpers move the structure's time first and then let the
 * track react, so the track sees just the moments a test visits, and a note begins or ends at the
 * first update that reaches its time. Events are added first, then startAt() sets the starting
 * point, then playTo() advances. Several tests end by checking that nothing is left sounding or
 * active.
 */
#include "RecordingSynthesizer.h"
#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/WordsSequenceEvent.h>
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

using namespace Scorebase;
using Toneforge::Expression;
using Toneforge::NoteNumber;

namespace {

std::shared_ptr<NoteSequenceEvent> note(SongTime begin, int key, float duration = 4.0f)
{
    return ScoreTest::makeNote(begin, key, duration);
}

// Four bars of 4/4 at 60 quarters per minute; the track plays on channel 7.
class TrackPlayback : public ::testing::Test
{
public:
    // googletest builds a new fixture for each test, so these settings hold at the start of every
    // one. At this tempo a sixteenth lasts a quarter of a second.
    void SetUp() override
    {
        structure.setFixedTempo(60.0f);
        structure.create44TimeSignature(4);
        track.setChannel(7);
    }

    void startAt(SongTime time)
    {
        // The track takes its starting point from the structure, so the time is set first.
        structure.start(time);
        track.start(structure, synthesizer);
    }
    void playTo(SongTime time)
    {
        structure.setTime(time);
        track.update(structure, synthesizer);
    }
    // Past the last sixteenth of the song.
    void playPastTheEnd()
    {
        // One sixteenth is left from here, so forward() crosses the end; the assertion confirms
        // that before the track's last update.
        structure.setTime(SongTime(3, 15.0f));
        structure.forward(2.0f);
        ASSERT_TRUE(structure.atEnd());
        track.update(structure, synthesizer);
    }

    SongTimeStructure structure;
    SequenceTrack track;
    RecordingSynthesizer synthesizer;
};

} // namespace

TEST_F(TrackPlayback, NoteSoundsFromItsBeginOnTheTrackChannel)
{
    auto played = note(SongTime(0, 4.0f), 60);
    played->expression().technical = 0x1D1AA;
    track.addSequenceEvent(played);
    startAt(SongTime());
    playTo(SongTime(0, 3.9f));
    EXPECT_TRUE(synthesizer.records.empty());
    // The index is -1 while no event has been acted on; after the note it is that event's
    // position, 0.
    EXPECT_EQ(track.lastActionIndex(), -1);

    playTo(SongTime(0, 4.0f));
    ASSERT_EQ(synthesizer.records.size(), 1u);
    const auto& on = synthesizer.records[0];
    EXPECT_TRUE(on.on);
    EXPECT_EQ(on.channel, 7);
    EXPECT_EQ(on.key, 60);
    EXPECT_FLOAT_EQ(on.velocity, 0.5f);
    EXPECT_EQ(on.expression.technical, 0x1D1AA);
    EXPECT_TRUE(played->isPlaying());
    EXPECT_EQ(track.lastActionIndex(), 0);
}

TEST_F(TrackPlayback, NoteOfItsOwnChannelAndStringSoundsThere)
{
    track.metaData().setInstrumentId(Voicebook::Instruments::violinId());
    auto open = note(SongTime(), 71); // written B4, played as the open A string
    // The note's own channel 41 takes precedence over the track's 7, and string 2 of the violin
    // decides the key: 69 instead of the written 71.
    open->setChannel(41);
    open->expression().string = Expression::String(2);
    track.addSequenceEvent(open);
    startAt(SongTime());
    playTo(SongTime());
    ASSERT_EQ(synthesizer.records.size(), 1u);
    EXPECT_EQ(synthesizer.records[0].channel, 41);
    EXPECT_EQ(synthesizer.records[0].key, 69);
}

TEST_F(TrackPlayback, ArticulationSetsHowLongAQuarterSounds)
{
    struct Case
    {
        int32_t articulation;
        Expression::SlurBegin slur;
        float soundingSixteenths;
    };
    // Of a quarter's 4 sixteenths staccato keeps 60 percent (2.4), staccatissimo 30 (1.2) and a
    // plain note 95 (3.8), while a note that begins or continues a slur keeps the whole length.
    const Case cases[] = {
        {0x1D17C, Expression::NoSlur, 2.4f}, // staccato
        {0x1D17E, Expression::NoSlur, 1.2f}, // staccatissimo
        {0, Expression::NoSlur, 3.8f},
        {0, Expression::SlurAbove, 4.0f},
        {0, Expression::SlurContinue, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundingSixteenths);
        track.clear();
        track.setChannel(7);
        synthesizer.records.clear();
        auto quarter = note(SongTime(1, 0.0f), 62);
        quarter->expression().articulation = c.articulation;
        quarter->expression().slur = c.slur;
        track.addSequenceEvent(quarter);
        startAt(SongTime(1, 0.0f));
        playTo(SongTime(1, 0.0f));
        // The end is bracketed by 0.05 on both sides: staccato must still sound at 2.35 and have
        // one note-off by 2.45.
        playTo(SongTime(1, c.soundingSixteenths - 0.05f));
        EXPECT_EQ(synthesizer.count(false, 62), 0);
        playTo(SongTime(1, c.soundingSixteenths + 0.05f));
        EXPECT_EQ(synthesizer.count(false, 62), 1);
        EXPECT_FALSE(quarter->isPlaying());
    }
}

TEST_F(TrackPlayback, StartBetweenEventsWaitsForTheLaterOne)
{
    track.addSequenceEvent(note(SongTime(0, 0.0f), 60));
    track.addSequenceEvent(note(SongTime(0, 8.0f), 62));
    // The first note began before this start and is not caught up. The index later becomes 1, the
    // position in the track, although just one note was sent.
    startAt(SongTime(0, 4.0f));
    playTo(SongTime(0, 4.0f));
    EXPECT_TRUE(synthesizer.records.empty());
    playTo(SongTime(0, 8.0f));
    ASSERT_EQ(synthesizer.records.size(), 1u);
    EXPECT_EQ(synthesizer.records[0].key, 62);
    EXPECT_EQ(track.lastActionIndex(), 1);
}

TEST_F(TrackPlayback, ChordNotesAreSentOneByOne)
{
    track.addSequenceEvent(note(SongTime(), 60));
    track.addSequenceEvent(note(SongTime(), 64));
    startAt(SongTime());
    playTo(SongTime());
    ASSERT_EQ(synthesizer.records.size(), 2u);
    EXPECT_EQ(synthesizer.records[0].key, 60);
    EXPECT_EQ(synthesizer.records[1].key, 64);
    // The track's one NoteOn now holds the last note: what a synthesizer keeps, it copies.
    EXPECT_EQ(int(track.noteOnCommand()->noteNumber()), 64);
}

TEST_F(TrackPlayback, TieHoldsOneSoundOverBothNotes)
{
    auto first = note(SongTime(0, 0.0f), 60);
    first->expression().tied = 1;
    auto second = note(SongTime(0, 4.0f), 60);
    second->expression().tiedEnd = 1;
    track.addSequenceEvent(first);
    track.addSequenceEvent(second);
    startAt(SongTime());
    // The steps run to 8.5, past the joint at 4 and the end at 8. The first note must send no
    // note-off at the joint, nor the second a note-on.
    for (float sixteenth = 0.0f; sixteenth < 9.0f; sixteenth += 0.5f)
        playTo(SongTime(0, sixteenth));
    EXPECT_EQ(synthesizer.count(true, 60), 1);
    EXPECT_EQ(synthesizer.count(false, 60), 1);
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(synthesizer.stillSounding(), 0);
}

TEST_F(TrackPlayback, NothingIsLeftSounding)
{
    struct Case
    {
        const char* name;
        SongTime stopAt;
        void (TrackPlayback::*finish)();
    };
    const Case cases[] = {
        // Stopped in the first note of the tie, and in the second.
        {"stop mid-tie", SongTime(0, 2.0f), nullptr},
        {"stop in the tie's second note", SongTime(0, 6.0f), nullptr},
        {"song end mid-tie", SongTime(0, 2.0f), &TrackPlayback::playPastTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        track.clear();
        track.setChannel(7);
        synthesizer.records.clear();
        auto first = note(SongTime(0, 0.0f), 60);
        first->expression().tied = 1;
        // This note lasts from 0:4 to 1:4, so it is still running at 0:6. The sound was begun by
        // the first note, and stopping here must end it all the same.
        auto second = note(SongTime(0, 4.0f), 60, 16.0f);
        second->expression().tiedEnd = 1;
        track.addSequenceEvent(first);
        track.addSequenceEvent(second);
        startAt(SongTime());
        for (float sixteenth = 0.0f; sixteenth <= c.stopAt.sixteenth; sixteenth += 1.0f)
            playTo(SongTime(0, sixteenth));
        ASSERT_EQ(synthesizer.stillSounding(), 1);
        // Without a finish function the track is stopped by hand. Otherwise the song runs out, and
        // the jump from 0:2 to the end passes over the joint of the tie.
        if (c.finish)
            (this->*c.finish)();
        else
            track.stop(structure, synthesizer);
        EXPECT_EQ(synthesizer.stillSounding(), 0);
        EXPECT_EQ(track.activeEventCount(), 0u);
    }
}

TEST_F(TrackPlayback, TieIntoNothingEndsWithTheTrack)
{
    auto tied = note(SongTime(0, 0.0f), 60);
    tied->expression().tied = 1;
    track.addSequenceEvent(tied);
    startAt(SongTime());
    playTo(SongTime());
    // The tie would hold the sound for a next note; with no event left the track ends it at 0:4
    // and completes.
    playTo(SongTime(0, 4.0f));
    EXPECT_TRUE(track.isCompleted());
    EXPECT_EQ(synthesizer.count(false, 60), 1);
}

TEST_F(TrackPlayback, RestartEndsWhatSoundsAndPlaysAgain)
{
    auto whole = note(SongTime(), 60, 16.0f);
    track.addSequenceEvent(whole);
    startAt(SongTime());
    playTo(SongTime());
    playTo(SongTime(0, 2.0f));
    // Starting again in the middle of the note sends its note-off, empties the active events and
    // sets the index back to -1, so the next update can play it afresh.
    startAt(SongTime());
    EXPECT_EQ(synthesizer.count(false, 60), 1);
    EXPECT_EQ(track.activeEventCount(), 0u);
    EXPECT_EQ(track.lastActionIndex(), -1);
    playTo(SongTime());
    EXPECT_EQ(synthesizer.count(true, 60), 2);
}

TEST_F(TrackPlayback, SongEndFinishesEverythingAndCompletesTheTrack)
{
    // The note would last 32 sixteenths, far beyond the end at 3:16, and the text at 3:14 is
    // passed within one jump. Neither may keep the track from completing.
    track.addSequenceEvent(note(SongTime(3, 12.0f), 60, 32.0f));
    track.addSequenceEvent(std::make_shared<WordsSequenceEvent>(
        SongTime(3, 14.0f), "fine", WordsSequenceEvent::JustifyLeft, NoteVisual::PlacementAbove, 0));
    startAt(SongTime(3, 12.0f));
    playTo(SongTime(3, 12.0f));
    EXPECT_FALSE(track.isCompleted());
    playPastTheEnd();
    EXPECT_TRUE(track.isCompleted());
    EXPECT_EQ(synthesizer.stillSounding(), 0);
}

TEST_F(TrackPlayback, FinishingAtTheEndTimeItself)
{
    // A slurred note is not ended by itself before its full length; the track retires it exactly
    // when its end equals now.
    auto slurred = note(SongTime(0, 0.0f), 60, 4.0f);
    slurred->expression().slur = Expression::SlurAbove;
    track.addSequenceEvent(slurred);
    startAt(SongTime());
    playTo(SongTime());
    // The note's end is exactly this time, so the comparison has to include equality.
    playTo(SongTime(0, 4.0f));
    EXPECT_EQ(synthesizer.count(false, 60), 1);
    EXPECT_EQ(track.activeEventCount(), 0u);
}

TEST_F(TrackPlayback, SecondNoteOfATwoNoteTremoloIsNeverPlayed)
{
    auto second = note(SongTime(), 60);
    second->expression().tremoloType = Expression::TremoloStop;
    track.addSequenceEvent(second);
    startAt(SongTime());
    playTo(SongTime());
    EXPECT_FALSE(second->isPlaying());
    playTo(SongTime(0, 5.0f));
    // Neither passing the note's end nor stop() may send a note-off, since there was no note-on.
    track.stop(structure, synthesizer);
    EXPECT_TRUE(synthesizer.records.empty());
}

TEST_F(TrackPlayback, GraceNotesAtTheVeryEndStillSound)
{
    // Two grace notes after the last note, where the last bar ends; nothing later than that starts.
    track.addSequenceEvent(note(SongTime(3, 0.0f), 60, 16.0f));
    track.addSequenceEvent(note(SongTime(3, 16.0f), 67, 0.0f));
    track.addSequenceEvent(note(SongTime(3, 16.0f), 69, 0.0f));
    track.addSequenceEvent(note(SongTime(5, 0.0f), 71, 4.0f));
    startAt(SongTime(3, 0.0f));
    playTo(SongTime(3, 8.0f));
    // The jump from 3:8 passes both grace notes in one update. They have no length, yet each gets
    // its note-on and is ended again, while the note at 5:0 stays silent.
    playPastTheEnd();
    EXPECT_EQ(synthesizer.count(true, 67), 1);
    EXPECT_EQ(synthesizer.count(true, 69), 1);
    EXPECT_EQ(synthesizer.count(true, 71), 0);
    EXPECT_EQ(synthesizer.stillSounding(), 0);
}

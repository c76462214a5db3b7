/*
 * Builds the input of the game logic tests and collects their output. Notes become a track, the
 * track becomes a song with one tempo and one metre, and the song goes into a context whose
 * options a test may still change before it creates a logic. On the way out, take empties the
 * change fifo and ofType picks one kind of change from the list, while RecordingScoring stands in
 * where a test wants the raw scoring calls.
 */
#pragma once

// Small songs, contexts and change lists for the game logic's tests.

#include <Playfield/GameStateChange.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Tunetrail/ScoringLogic.h>
#include <Voicebook/Instruments.h>

#include <memory>
#include <vector>

namespace GameTest {

// Bars and sixteenths count from 0. In 4/4, {0, 8.0f, 8.0f, 71} starts halfway through the first
// bar and lasts to its end.
struct Note
{
    int bar;
    float sixteenth;
    float sixteenths;
    int key;
};

// One track of notes on staff 0 in a fixed metre and tempo.
inline std::shared_ptr<Scorebase::SequenceTrack> makeTrack(const std::vector<Note>& notes)
{
    auto track = std::make_shared<Scorebase::SequenceTrack>();
    for (const Note& note : notes) {
        Scorebase::NoteVisual visual;
        visual.staff = 0;
        // The drawn shape stays a quarter for every length; the time a note lasts comes from
        // setDurationSixteenths below.
        visual.shape = Scorebase::NoteVisual::ShapeQuarter;
        auto event
            = std::make_shared<Scorebase::NoteSequenceEvent>(0, Toneforge::NoteNumber(note.key), 0.5f, visual, QChar());
        event->setBeginTime(Scorebase::SongTime(note.bar, note.sixteenth));
        event->setDurationSixteenths(note.sixteenths);
        track->addSequenceEvent(event);
    }
    return track;
}

// The length follows from bars, not from the notes, so a song may end in empty bars. With beatType
// 4 it lasts bars * beats * 60 / quartersPerMinute seconds: one bar of 4 at 240 is 1 s, four bars
// at 60 are 16 s.
inline std::shared_ptr<Scorebase::Song> makeSong(
    const std::vector<Note>& notes, int bars, float quartersPerMinute = 60.0f, int beats = 4, int beatType = 4)
{
    auto song = std::make_shared<Scorebase::Song>();
    song->timing()->addTempo(
        Scorebase::SongTimeStructure::SectionTempo(Scorebase::SongTime(0, 0.0f), quartersPerMinute));
    song->timing()->createFixedTimeSignature(bars, beats, beatType);
    song->addTrack(makeTrack(notes));
    return song;
}

// A violin game of the song without graph, count-in or sound, with the fake matcher.
inline std::shared_ptr<Playfield::GameplayContext> makeContext(std::shared_ptr<Scorebase::Song> song)
{
    auto context = std::make_shared<Playfield::GameplayContext>();
    context->setSong(std::move(song), true);
    context->setInstrument(Voicebook::Instruments::violinId());
    context->setExerciseTitle("Test");
    context->options().setAccompaniment(0);
    context->options().setHearken(1);
    return context;
}

// Empties the fifo, so a second call returns only what was posted since. To look for several
// types, take once and filter that list repeatedly.
inline std::vector<std::shared_ptr<Playfield::GameStateChange>> take(Playfield::GameStateChangeFifo& fifo)
{
    std::vector<std::shared_ptr<Playfield::GameStateChange>> changes;
    fifo.takeAllChanges(changes);
    return changes;
}

// Keeps the order of posting. The dynamic cast also accepts classes derived from T, and skips null
// entries.
template <class T>
std::vector<std::shared_ptr<T>> ofType(const std::vector<std::shared_ptr<Playfield::GameStateChange>>& changes)
{
    std::vector<std::shared_ptr<T>> result;
    for (const auto& change : changes) {
        if (auto typed = std::dynamic_pointer_cast<T>(change))
            result.push_back(typed);
    }
    return result;
}

// Writes down what the note rater hands on.
class RecordingScoring : public Tunetrail::ScoringLogic
{
public:
    struct NoteOn
    {
        int index;
        float timingQuality;
        float pitchQuality;
    };
    void sendGameFinished() override { ++finished; }
    void sendPlayerNoteOn(int index, float tq, float pq, float, float) override { noteOns.push_back({index, tq, pq}); }
    void sendPlayerTremolo(int, float pq, float, float) override { qualities.push_back(pq); }
    void sendPlayerMissedNote(int index) override { missed.push_back(index); }
    void sendPlayerPitch(int, float, float, float q, float, float sixth, bool scored) override
    {
        qualities.push_back(q);
        sixths.push_back(sixth);
        scoredFlags.push_back(scored);
    }
    void sendSongTime(Scorebase::SongTime) override { }
    void sendHeartbeat(int) override { }
    void sendGameStateClickDelay(const Hearken::ClickDelayEstimate&) override { }

    int finished = 0;
    std::vector<NoteOn> noteOns;
    // Filled by tremolo and pitch calls alike, so its indices match those of sixths and
    // scoredFlags only while no tremolo has been sent.
    std::vector<float> qualities;
    std::vector<float> sixths;
    std::vector<bool> scoredFlags;
    std::vector<int> missed;
};

} // namespace GameTest

#include <Playfield/GameSynthesis.h>

namespace GameTest {

// The game instruments (click, piano, violin, viola) in the database, once per process.
inline void prepareSynthesis()
{
    // A static in an inline function exists once for all translation units and is initialised on
    // the first call, so every test can call this at no further cost.
    static const auto database = Playfield::GameSynthesis::prepare();
    (void)database;
}

} // namespace GameTest

#pragma once

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/scorebase_export.h>
#include <Toneforge/NoteNumber.h>
#include <Voicebook/InstrumentId.h>
#include <Voicebook/Technique.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Scorebase {

class SongTimeStructure;

// The notes a player is expected to play, each with its start and end in seconds: what the game
// scores and the pitch matcher listens for. Tied notes, and neighbouring notes of one pitch under one
// slur, become one note; chords of three or more are ranked by pitch and shortened; two-note tremolos
// and trills carry their second note. Each note keeps the ids of the events merged into it, so that
// feedback can be drawn on all of them.
class SCOREBASE_EXPORT TimedNotes
{
public:
    // Public fields: the matcher reads them directly.
    class SCOREBASE_EXPORT Note
    {
    public:
        Note() = default;
        Note(const Note& other) = default;
        Note(Note&& other) = default;
        Note& operator=(const Note& other) = default;
        Note& operator=(Note&& other) = default;

        float durationSeconds() const { return endSeconds - beginSeconds; }
        // The technique of the note's expression, or the fallback when it has none.
        Voicebook::Technique getTechnique(Voicebook::Technique fallback) const;
        bool isRicochet() const;
        // A tremolo on one note; a two-note tremolo counts as a trill.
        bool isTremolo() const;
        bool isTrill() const { return alternateNote != 0; }
        bool containsTrillNote(Toneforge::NoteNumber n) const;

        NoteSequenceEvent event;
        // The second note of a two-note tremolo or the upper note of a trill; 0 for none.
        int32_t alternateNote = 0;
        // Among the note events of the track, all staves counted.
        int32_t originalIndex = -1;
        float beginSeconds = -1.0f;
        float endSeconds = -1.0f;
        // Ids of the events merged into this note.
        std::vector<uint64_t> combinedIds;
        // From 1 for the lowest note of a chord of three or more; 0 otherwise.
        int32_t chordIndex = 0;
    };

    TimedNotes() = default;
    TimedNotes(const TimedNotes& other) = default;
    TimedNotes& operator=(const TimedNotes& other) = default;
    ~TimedNotes() = default;

    // Rebuilds the list from the notes of one staff of the track (every staff when staff is below
    // 0). An empty instrument takes the track's.
    void prepare(std::shared_ptr<SequenceTrack> track, std::shared_ptr<SongTimeStructure> timing, int staff,
        const Voicebook::InstrumentId& instrument);
    void addNote(Note& note);

    size_t size() const { return m_notes.size(); }
    bool empty() const { return m_notes.empty(); }
    // A shared default note, with a trace, for an index not below size().
    const Note& note(size_t i) const;
    const Note& back() const;
    double firstNoteOnTime() const;
    double endTime() const;
    const Voicebook::InstrumentId& instrument() const { return m_instrument; }

    Note noteByOriginalIndex(int index) const;
    const Note* notePtrByOriginalIndex(int index) const;

    // The first note from `from` on that sounds at the time, else the nearest by start or end
    // closer than maxDistance; -1 when none is.
    int findClosestNote(int from, double seconds, double maxDistance) const;
    // The note from `from` on whose start is nearest, closer than maxDistance; -1 when none is.
    int findClosestNoteOn(int from, double seconds, double maxDistance) const;
    // Appends the indexes of the notes from `from` on that sound at some time in [t0, t1].
    void collectActiveNotes(size_t from, double t0, double t1, std::vector<size_t>& out) const;

    // The notes' note numbers; the alternate notes stay.
    void transpose(int semitones);

private:
    struct Preparation;
    using EventList = std::vector<std::shared_ptr<SequenceTrack::Event>>;

    void prepareEvent(Preparation& state, const EventList& events, size_t index);
    void addPlayableNote(Preparation& state, const EventList& events, size_t index, const NoteSequenceEvent& event);
    void groupByBeginTime(Preparation& state, const Note& note);
    void closeChordGroup(Preparation& state);
    void addSecondNote(Preparation& state, const EventList& events, size_t index, Note& note);
    void markAsChord(const std::vector<int>& indices);
    int findSlurPredecingCombineIndex(const Note& note) const;
    int findTiedPredecingCombineIndex(const NoteSequenceEvent& event, const Preparation& state) const;

    std::vector<Note> m_notes;
    Voicebook::InstrumentId m_instrument;
};

} // namespace Scorebase

#pragma once

#include <Patterns/NotCopyable.h>
#include <Scorebase/EventId.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>
#include <Toneforge/Expression.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Toneforge {
class NoteOff;
class NoteOn;
class SynthesizerBase;
} // namespace Toneforge

namespace Voicebook {
class InstrumentId;
}

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

class NoteSequenceEvent;
class SongTimeStructure;
struct StaffSymbols;

// One part of a score: its events in time order, the synthesizer channel its notes sound on, its
// metadata (staffs and clefs, names, instruments, support lines, the link into the MusicXML document),
// the counter that hands out event identifiers, and the playback state that turns events into
// synthesizer control events as song time advances.
//
// A track has no lock: one thread uses it at a time. The GUI thread builds and edits it; during play
// the thread that renders audio calls start, update and stop, and nothing edits the track meanwhile.
// Notes reuse the track's one NoteOn and one NoteOff object for every control event they send, so a
// synthesizer that keeps an event must copy it.
class SCOREBASE_EXPORT SequenceTrack : private Patterns::NotCopyable
{
public:
    class Event;
    class MetaData;

    SequenceTrack();
    virtual ~SequenceTrack();

    // Building and editing; none of it touches the playback state, so edit only a track that does
    // not play.

    // In time order behind every event that begins at the same time. An event without identifier
    // gets the next one of the counter; a larger identifier raises the counter.
    void addSequenceEvent(std::shared_ptr<Event> event);
    // At the index, whatever its time and identifier; an index past the end appends.
    void insertSequenceEvent(size_t index, std::shared_ptr<Event> event);
    // Every event with the identifier; true when one or more went.
    bool eraseEvent(const EventId& id);
    // The staff's events go, later staffs' events move one staff down, and the staff leaves the
    // metadata. Events without a staff stay.
    void eraseStaff(int staff);
    // Only the events of the staff and those without one stay; the staff becomes the only one of
    // the metadata. The kept events keep their staff numbers.
    void keepOnlyStaff(int staff);
    // Events, channel and playback position; metadata and identifier counter stay.
    void clear();
    void setChannel(int channel);
    int channel() const;
    void moveAllEventsToChannel(int channel);
    void transpose(int semitones);
    // Velocities of the notes on the staff (every note for a staff below 0), kept inside 0..1.
    void changeNoteOnVelocities(float delta, int staff);
    void multiplyNoteOnVelocities(float factor, int staff);
    void setIdCounter(uint64_t counter);
    // Copies of the other track's events, bar offset later, with fresh identifiers of this track.
    // False, with a trace and nothing added, when a copy would lie beyond SongTime::maxBar.
    [[nodiscard]] bool merge(const SequenceTrack& other, int barOffset);

    // Edits that know the event classes.

    // Puts the given number of empty bars in front of the music: rests fill the first bar up to its
    // first note, then a whole rest and a bar line per new bar. The song prepends the bars to its time
    // structure first. False, with a trace and nothing changed, without a structure, for a negative
    // count, or when an event would move beyond SongTime::maxBar.
    [[nodiscard]] bool prependEmptyBars(std::shared_ptr<SongTimeStructure> structure, int count);
    // Words and tempo marks repeated at one time; each returns how many events it removed.
    int removeDuplicateEvents();
    // A clef symbol equal to the previous one of its staff.
    int removeRedundantClefs();
    // Every tempo mark and tempo-changing text after the first.
    int removeTempoChanges();
    // One more than the largest slur number of the notes.
    int allocateSlurId();
    // A slur from the earlier to the later of the two notes, in the notes and in the document. A slur
    // number of 0 or less takes allocateSlurId(); a later note of a chord stands for its chord.
    [[nodiscard]] bool createSlurById(
        EventId first, EventId second, Toneforge::Expression::SlurBegin slurBegin, int slurNumber);
    [[nodiscard]] bool createSlurByIndex(
        size_t first, size_t second, Toneforge::Expression::SlurBegin slurBegin, int slurNumber);
    // Not provided: traces and returns false.
    [[nodiscard]] bool createTie(size_t first, size_t second);

    // Copies and comparison.

    // The channel, a clone of every event (identifiers kept), the metadata and the identifier counter,
    // so that events added to the clone get identifiers that no other event of the song has. The
    // clone starts idle.
    std::shared_ptr<SequenceTrack> clone() const;
    // Channel, metadata and every event pair by Event::isIdentical; the first unequal pair is traced.
    bool isIdentical(const SequenceTrack& other) const;

    // Queries.

    using EventFilter = std::function<bool(const std::shared_ptr<Event>&)>;

    std::vector<std::shared_ptr<Event>> events() const;
    std::vector<std::shared_ptr<Event>> events(const EventFilter& filter) const;
    template <class T>
    std::vector<std::shared_ptr<T>> eventsByType() const;
    const std::vector<std::shared_ptr<Event>>& eventsRef() const;
    // Empty, with a trace, for an index not below sequenceEventCount().
    [[nodiscard]] std::shared_ptr<Event> event(size_t index) const;
    std::shared_ptr<Event> eventById(EventId id) const;
    // The function must not add or remove events.
    void forAllEvents(const std::function<void(const std::shared_ptr<Event>&)>& function) const;
    int firstEventIndex(const EventFilter& filter) const;
    int firstNoteEventIndex(bool printedOnly) const;
    // The bar of the first note, -1 without notes; with skipLateStart a first note that begins after
    // the second quarter of its bar counts for the next bar.
    int firstBarWithNotes(bool skipLateStart) const;
    // from <= begin < to.
    std::vector<std::shared_ptr<Event>> eventsInRange(const SongTime& from, const SongTime& to) const;
    // The events that begin within the seconds before and after the time, both ends included.
    void eventsInRange(const SongTimeStructure& structure, const SongTime& time, float secondsBefore,
        float secondsAfter, std::vector<std::shared_ptr<Event>>& out) const;
    std::vector<std::shared_ptr<NoteSequenceEvent>> playableNotes() const;
    size_t noteCount() const;
    size_t sequenceEventCount() const;
    size_t activeEventCount() const;
    SongTime lastEventSongTime() const;
    // Lowest and highest note number; (72, 73) without notes.
    std::pair<int, int> collectNoteRange() const;
    bool hasNotesWithStrings() const;
    int ricochetCount() const;
    int wavyTrillCount() const;
    // True when the instrument is a bowed string and every note is one of its open strings.
    bool containsOnlyOpenStringNotes(const Voicebook::InstrumentId& instrument) const;
    bool isEmptyFirstBar() const;
    // Every event started and finished.
    bool isCompleted() const;
    float smallestNoteTimeDifferenceSixteenths(SongTimeStructure& structure) const;
    // The clef, key and time signature in force in each bar of the structure.
    std::vector<StaffSymbols> staffSymbolsPerMeasure(SongTimeStructure& structure, int staff) const;
    MetaData& metaData();
    const MetaData& metaData() const;

    // Playback, against the structure's current time.

    // Ends what sounds, then puts the cursor on the first event that does not begin before now.
    void start(SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer);
    // Finishes the events whose end has come and starts those whose begin has come; at the
    // structure's end, or once the track has played everything, nothing is left sounding.
    void update(SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer);
    // Finishes every active event and sends a note-off for every note still sounding, tied ones
    // included. The cursor stays.
    void stop(SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer);
    // The index of the event update started last; -1 when none has started since start.
    int lastActionIndex() const;
    const std::shared_ptr<Toneforge::NoteOn>& noteOnCommand() const;
    const std::shared_ptr<Toneforge::NoteOff>& noteOffCommand() const;

    // Byte form ("SeTr" record).
    void write(Wirepack::WriteStream& stream) const;
    // Replaces the events and the channel; on failure what was read before it stays.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    // Indented lines on the active notes.
    void dumpInfo(FILE* file) const;
    // Every event at the debug level.
    void printEventsDebug() const;

private:
    friend class NoteSequenceEvent;

    // What the notes send: the reused command objects filled in place, so that playing allocates
    // nothing, and the sounding keys recorded, so that nothing is left sounding.
    void sendNoteOn(Toneforge::SynthesizerBase& synthesizer, int channel, int key, float velocity,
        float frequencyOffsetMultiplier, const Toneforge::Expression& expression);
    void sendNoteOff(Toneforge::SynthesizerBase& synthesizer, int channel, int key, float velocity);

    class D;
    std::unique_ptr<D> d;
};

} // namespace Scorebase

#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/SequenceTrackMetaData.h>

namespace Scorebase {

template <class T>
std::vector<std::shared_ptr<T>> SequenceTrack::eventsByType() const
{
    std::vector<std::shared_ptr<T>> result;
    for (const std::shared_ptr<Event>& event : eventsRef()) {
        if (auto typed = std::dynamic_pointer_cast<T>(event))
            result.push_back(std::move(typed));
    }
    return result;
}

} // namespace Scorebase

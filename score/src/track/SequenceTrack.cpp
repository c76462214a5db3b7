// Building, copying and querying a track. Playback, editing and the byte form have files of their own.

#include "SequenceTrack_p.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/StaffSymbols.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Voicebook/Instruments.h>

#include <algorithm>
#include <limits>

namespace Scorebase {

using Basalt::Trace;

// Holds the state behind a SequenceTrack. The events are kept in order of begin time, which
// several queries rely on to stop early; the cursor and the active events belong to playback. The
// reserved room lets the playback lists grow to that size without allocating.
SequenceTrack::D::D(SequenceTrack* owner)
    : track(owner)
    , noteOnCommand(std::make_shared<Toneforge::NoteOn>())
    , noteOffCommand(std::make_shared<Toneforge::NoteOff>(0, 60, 0.0f))
{
    activeEvents.reserve(reservedPlaybackRoom);
    soundingNotes.reserve(reservedPlaybackRoom);
}

SequenceTrack::SequenceTrack()
    : d(std::make_unique<D>(this))
{ }

// Defined where D is a complete type, which the unique_ptr needs in order to delete it.
SequenceTrack::~SequenceTrack() = default;

// ---------------------------------------------------------------------------------------------------
// Building and editing

// Events mostly arrive in time order, or a little behind the latest (a further voice of the current
// bar), so the place is looked for from the end: behind the last event that does not begin later.
void SequenceTrack::D::addSequenceEvent(std::shared_ptr<Event> event)
{
    // Id 0 means unnumbered and takes the next number. With the counter at 7, such an event gets
    // 8, an event with id 12 raises the counter to 12, and one with id 5 is still added, but with
    // a warning since 5 may be in use.
    const uint64_t id = event->id().value();
    if (id == 0)
        event->setId(EventId(++idCounter));
    else if (id > idCounter)
        idCounter = id;
    else if (id < idCounter)
        Trace::warning("SequenceTrack::D::addSequenceEvent # risk for duplicate ids");

    // The comparison is strict, so events that begin together keep the order in which they were
    // added. With begins in bars 1, 2, 2 and 4, a new event in bar 2 goes just before the one in
    // bar 4.
    const SongTime& begin = event->beginTime();
    auto place = events.end();
    while (place != events.begin() && begin < (*(place - 1))->beginTime())
        --place;
    events.insert(place, std::move(event));
}

void SequenceTrack::addSequenceEvent(std::shared_ptr<Event> event)
{
    if (!event) {
        Trace::error("SequenceTrack::addSequenceEvent # No event");
        return;
    }
    d->addSequenceEvent(std::move(event));
}

void SequenceTrack::insertSequenceEvent(size_t index, std::shared_ptr<Event> event)
{
    if (!event) {
        Trace::error("SequenceTrack::insertSequenceEvent # No event");
        return;
    }
    // An index past the end appends. Unlike addSequenceEvent, this neither sorts nor numbers the
    // event, so the caller must choose an index that keeps the time order on which eventsInRange
    // and lastEventSongTime depend.
    index = std::min(index, d->events.size());
    d->events.insert(d->events.begin() + std::ptrdiff_t(index), std::move(event));
}

bool SequenceTrack::eraseEvent(const EventId& id)
{
    // Removes every event with this id, should there be several, and returns false when there was
    // none.
    return std::erase_if(d->events, [&](const auto& event) { return event->id() == id; }) > 0;
}

void SequenceTrack::eraseStaff(int staff)
{
    if (staff < 0 || staff >= MetaData::maxStaffCount) {
        Trace::error("SequenceTrack::eraseStaff # Staff %d is not in 0..%d", staff, MetaData::maxStaffCount - 1);
        return;
    }
    // The staff's events must go before the higher ones move down, or the two would share a
    // number. After erasing staff 1, the events of staff 2 are on staff 1 and those of staff 0
    // stay.
    std::erase_if(d->events, [&](const auto& event) { return event->staff() == staff; });
    for (const auto& event : d->events) {
        if (event->staff() > staff)
            event->setStaff(event->staff() - 1);
    }
    // The accepted range goes up to maxStaffCount, which may exceed the staffs the meta data
    // holds, so the meta data is changed only if it has this staff.
    if (staff < d->metaData.staffCount())
        d->metaData.eraseStaff(size_t(staff));
}

void SequenceTrack::keepOnlyStaff(int staff)
{
    if (staff < 0 || staff >= d->metaData.staffCount()) {
        Trace::error("SequenceTrack::keepOnlyStaff # Staff %d of %d", staff, d->metaData.staffCount());
        return;
    }
    // Events with a negative staff number are on no particular staff and stay.
    std::erase_if(d->events, [&](const auto& event) { return event->staff() >= 0 && event->staff() != staff; });
    (void)d->metaData.keepOnlyStaff(staff); // the staff was found above
}

void SequenceTrack::clear()
{
    // The meta data and the id counter are kept, so events added afterwards go on with fresh
    // numbers.
    d->channel = 0;
    d->events.clear();
    d->activeEvents.clear();
    d->cursor = 0;
}

void SequenceTrack::setChannel(int channel)
{
    // Notes with a channel of their own keep it; this reaches only those with channel 0. To move
    // all of them, use moveAllEventsToChannel.
    d->channel = channel;
}

int SequenceTrack::channel() const
{
    return d->channel;
}

void SequenceTrack::D::moveAllEventsToChannel(int target)
{
    // The track's channel changes along with the notes, so that notes added later without a
    // channel of their own play on the target too.
    channel = target;
    int moved = 0;
    for (const auto& event : events) {
        if (NoteSequenceEvent* note = event->asNoteEvent()) {
            note->setChannel(target);
            ++moved;
        }
    }
    Trace::debug("SequenceTrack::D::moveAllEventsToChannel # Moved %d events to channel %d", moved, target);
}

void SequenceTrack::moveAllEventsToChannel(int channel)
{
    d->moveAllEventsToChannel(channel);
}

void SequenceTrack::transpose(int semitones)
{
    for (const auto& event : d->events) {
        if (NoteSequenceEvent* note = event->asNoteEvent())
            note->transpose(semitones);
    }
}

void SequenceTrack::D::forNotesOnStaff(int staff, const std::function<void(NoteSequenceEvent&)>& change)
{
    for (const auto& event : events) {
        NoteSequenceEvent* note = event->asNoteEvent();
        // A negative staff selects the notes of all staffs.
        if (note && (staff < 0 || note->staff() == staff))
            change(*note);
    }
}

void SequenceTrack::changeNoteOnVelocities(float delta, int staff)
{
    // setVelocity limits each result to 0 to 1, so a large change can flatten the differences
    // between notes, and the opposite change does not restore them.
    d->forNotesOnStaff(staff, [delta](NoteSequenceEvent& note) { note.setVelocity(note.velocity() + delta); });
}

void SequenceTrack::multiplyNoteOnVelocities(float factor, int staff)
{
    d->forNotesOnStaff(staff, [factor](NoteSequenceEvent& note) { note.setVelocity(note.velocity() * factor); });
}

void SequenceTrack::setIdCounter(uint64_t counter)
{
    // The next unnumbered event gets counter + 1. A value below an id already in the track can
    // lead to duplicates.
    d->idCounter = counter;
}

bool SequenceTrack::D::barsCanMove(const std::vector<std::shared_ptr<Event>>& moved, int64_t bars, const char* caller)
{
    for (const auto& event : moved) {
        // The move is tried on a temporary copy of the time, so the events stay as they are. This
        // lets merge refuse as a whole before it has added anything.
        if (!SongTime(event->beginTime()).moveBars(bars)) {
            Trace::error("%s # The event at %s cannot move %lld bars, past bar %d or out of the int range", caller,
                event->beginTime().toString().c_str(), (long long)bars, SongTime::maxBar);
            return false;
        }
    }
    return true;
}

// The other track's list is taken first, so that a track can be merged with itself.
bool SequenceTrack::merge(const SequenceTrack& other, int barOffset)
{
    // This copies the pointers, not the events. Reading other's list directly would break when
    // both tracks are the same, since each insertion can move the vector's storage.
    const std::vector<std::shared_ptr<Event>> sources = other.d->events;
    if (!D::barsCanMove(sources, barOffset, "SequenceTrack::merge"))
        return false;
    for (const auto& source : sources) {
        std::shared_ptr<Event> copy = source->clone();
        SongTime begin = copy->beginTime();
        (void)begin.moveBars(barOffset); // barsCanMove found that every copy moves
        // The time has to be set before the event is added, because addSequenceEvent chooses the
        // place by it. The id is cleared so that the copy does not enter this track under its
        // source's number.
        copy->setBeginTime(begin);
        copy->clearId();
        d->addSequenceEvent(std::move(copy));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Copies and comparison

std::shared_ptr<SequenceTrack> SequenceTrack::clone() const
{
    auto copy = std::make_shared<SequenceTrack>();
    copy->d->channel = d->channel;
    copy->d->events.reserve(d->events.size());
    // Each event is cloned, so later edits of the copy do not reach this track. They are already
    // in order and can be appended directly, without searching for a place or numbering them.
    for (const auto& event : d->events)
        copy->d->events.push_back(event->clone());
    copy->d->metaData = d->metaData;
    // Without the counter, new events in the copy would be numbered from the start again and could
    // repeat the ids of the cloned ones. The playback state is not copied.
    copy->d->idCounter = d->idCounter;
    return copy;
}

bool SequenceTrack::isIdentical(const SequenceTrack& other) const
{
    // The equal sizes checked here make the shared index below valid for both lists. Events are
    // compared position by position, so the same events in another order do not match.
    if (d->channel != other.d->channel || !(d->metaData == other.d->metaData)
        || d->events.size() != other.d->events.size()) {
        return false;
    }
    for (size_t i = 0; i < d->events.size(); ++i) {
        if (!(*d->events[i] == *other.d->events[i]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Queries

std::vector<std::shared_ptr<SequenceTrack::Event>> SequenceTrack::events() const
{
    // The list is a copy, so the caller may change the track while walking it, but the events in
    // it are shared with the track.
    return d->events;
}

std::vector<std::shared_ptr<SequenceTrack::Event>> SequenceTrack::events(const EventFilter& filter) const
{
    std::vector<std::shared_ptr<Event>> result;
    std::copy_if(d->events.begin(), d->events.end(), std::back_inserter(result), filter);
    return result;
}

const std::vector<std::shared_ptr<SequenceTrack::Event>>& SequenceTrack::eventsRef() const
{
    // Saves the copy that events() makes. Adding or erasing events can invalidate iterators and
    // element references taken from it.
    return d->events;
}

std::shared_ptr<SequenceTrack::Event> SequenceTrack::event(size_t index) const
{
    if (index >= d->events.size()) {
        Trace::error("SequenceTrack::event # Index %zu >= size %zu", index, d->events.size());
        return nullptr;
    }
    return d->events[index];
}

std::shared_ptr<SequenceTrack::Event> SequenceTrack::eventById(EventId id) const
{
    const auto it
        = std::find_if(d->events.begin(), d->events.end(), [&](const auto& event) { return event->id() == id; });
    // An unknown id gives null without a log entry, unlike event(), which reports a bad index as
    // an error.
    return it != d->events.end() ? *it : nullptr;
}

void SequenceTrack::forAllEvents(const std::function<void(const std::shared_ptr<Event>&)>& function) const
{
    // The function must not add or erase events of this track, as that would invalidate the
    // running loop.
    for (const auto& event : d->events)
        function(event);
}

int SequenceTrack::firstEventIndex(const EventFilter& filter) const
{
    const auto it = std::find_if(d->events.begin(), d->events.end(), filter);
    return it != d->events.end() ? int(it - d->events.begin()) : -1;
}

int SequenceTrack::firstNoteEventIndex(bool printedOnly) const
{
    return firstEventIndex([printedOnly](const std::shared_ptr<Event>& event) {
        const NoteSequenceEvent* note = event->asNoteEvent();
        return note && (!printedOnly || note->visual().printObject);
    });
}

int SequenceTrack::firstBarWithNotes(bool skipLateStart) const
{
    // Notes that are not printed count here too.
    const int index = firstNoteEventIndex(false);
    if (index < 0)
        return -1;
    const SongTime& begin = d->events[size_t(index)]->beginTime();
    // A first note after the second quarter leaves too little of its bar to count in.
    if (skipLateStart && begin.sixteenth * 0.25f > 2.01f)
        return begin.bar + 1;
    return begin.bar;
}

std::vector<std::shared_ptr<SequenceTrack::Event>> SequenceTrack::eventsInRange(
    const SongTime& from, const SongTime& to) const
{
    std::vector<std::shared_ptr<Event>> result;
    for (const auto& event : d->events) {
        // The range includes from and excludes to, so adjoining ranges share no event. The break
        // relies on the time order: after the first event at or behind to, none can match.
        if (!(event->beginTime() < to))
            break;
        if (!(event->beginTime() < from))
            result.push_back(event);
    }
    return result;
}

void SequenceTrack::eventsInRange(const SongTimeStructure& structure, const SongTime& time, float secondsBefore,
    float secondsAfter, std::vector<std::shared_ptr<Event>>& out) const
{
    // The caller's vector is emptied first and its storage can be reused, which helps when this is
    // called repeatedly.
    out.clear();
    const double seconds = structure.songTimeToSeconds(time);
    const double earliest = seconds - secondsBefore;
    const double latest = seconds + secondsAfter;
    // Asked once before the loop, so that no time strings are built for each event while debug
    // output is off.
    const bool tracing = Trace::isDebugOutputEnabled();
    if (tracing) {
        Trace::debug("SequenceTrack::D::eventsInRange # time: %s min: %.2lf max: %.2lf", time.toString().c_str(),
            earliest, latest);
    }
    for (const auto& event : d->events) {
        const double begin = structure.songTimeToSeconds(event->beginTime());
        if (tracing) {
            Trace::debug("SequenceTrack::D::eventsInRange # event starts at: %s -> %.2lfs",
                event->beginTime().toString().c_str(), begin);
        }
        // Both limits belong to the range here, unlike in the overload with two song times. With a
        // time at 10 s, 1 s before and 2 s after, events from 9 s to 12 s are taken.
        if (begin >= earliest && begin <= latest)
            out.push_back(event);
    }
}

std::vector<std::shared_ptr<NoteSequenceEvent>> SequenceTrack::playableNotes() const
{
    std::vector<std::shared_ptr<NoteSequenceEvent>> notes = eventsByType<NoteSequenceEvent>();
    std::erase_if(notes, [](const auto& note) { return !note->isPlayableNote(); });
    return notes;
}

size_t SequenceTrack::noteCount() const
{
    return size_t(std::count_if(
        d->events.begin(), d->events.end(), [](const auto& event) { return event->asNoteEvent() != nullptr; }));
}

size_t SequenceTrack::sequenceEventCount() const
{
    return d->events.size();
}

size_t SequenceTrack::activeEventCount() const
{
    return d->activeEvents.size();
}

SongTime SequenceTrack::lastEventSongTime() const
{
    // This is the latest begin time, because the list is in time order, and not the end of the
    // music: the last event's duration is not added. An empty track gives a default SongTime.
    return d->events.empty() ? SongTime() : d->events.back()->beginTime();
}

std::pair<int, int> SequenceTrack::collectNoteRange() const
{
    // The limits start crossed over, and the first note uncrosses them. If lowest is still above
    // highest after the loop there was no note, and a small stand-by range is returned so that the
    // caller gets a valid one.
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const auto& event : d->events) {
        if (const NoteSequenceEvent* note = event->asNoteEvent()) {
            lowest = std::min(lowest, note->noteNumberInt());
            highest = std::max(highest, note->noteNumberInt());
        }
    }
    if (lowest > highest)
        return {72, 73};
    return {lowest, highest};
}

namespace {

int countNotes(const std::vector<std::shared_ptr<SequenceTrack::Event>>& events,
    const std::function<bool(const NoteSequenceEvent&)>& accept)
{
    return int(std::count_if(events.begin(), events.end(), [&](const auto& event) {
        const NoteSequenceEvent* note = event->asNoteEvent();
        return note && accept(*note);
    }));
}

} // namespace

bool SequenceTrack::hasNotesWithStrings() const
{
    return countNotes(d->events, [](const NoteSequenceEvent& note) { return note.expression().hasString(); }) > 0;
}

int SequenceTrack::ricochetCount() const
{
    return countNotes(d->events,
        [](const NoteSequenceEvent& note) { return note.expression().technique == Voicebook::Technique::ricochet; });
}

int SequenceTrack::wavyTrillCount() const
{
    return countNotes(
        d->events, [](const NoteSequenceEvent& note) { return note.expression().hasTrillWavyContinue(); });
}

// The open strings of the bowed strings lie a fifth apart from the instrument's lowest key.
bool SequenceTrack::containsOnlyOpenStringNotes(const Voicebook::InstrumentId& instrument) const
{
    if (!Voicebook::Instruments::isStringInstrument(instrument))
        return false;
    // Measured from the lowest key, the four strings lie at 0, 7, 14 and 21. With a lowest key of
    // 55 these are 55, 62, 69 and 76. The written key is compared, not the one from
    // playNoteNumber.
    const int lowest = Voicebook::Instruments::getInstrumentRange(instrument, 440.0f).lowKey;
    // Counts the notes that lie off the open strings, so a track of a string instrument without
    // any notes gives true.
    return countNotes(d->events, [lowest](const NoteSequenceEvent& note) {
        const int interval = note.noteNumberInt() - lowest;
        return interval != 0 && interval != 7 && interval != 14 && interval != 21;
    }) == 0;
}

bool SequenceTrack::isEmptyFirstBar() const
{
    for (const auto& event : d->events) {
        // In time order, the first event behind bar 0 proves that no note of bar 0 can follow.
        // Other events in that bar, such as signatures, do not make it count as filled.
        if (event->beginTime().bar > 0)
            return true;
        if (event->asNoteEvent())
            return false;
    }
    return true;
}

bool SequenceTrack::isCompleted() const
{
    // Reaching the end of the list is not enough, as the last events may still be active. An empty
    // track with nothing active is complete at once.
    return d->cursor >= d->events.size() && d->activeEvents.empty();
}

float SequenceTrack::smallestNoteTimeDifferenceSixteenths(SongTimeStructure& structure) const
{
    const NoteSequenceEvent* reference = nullptr;
    bool found = false;
    float smallest = 0.0f;
    for (const auto& event : d->events) {
        const NoteSequenceEvent* note = event->asNoteEvent();
        if (!note)
            continue;
        if (!reference) {
            reference = note;
            continue;
        }
        // Notes of a chord begin together and would give a difference of 0, so they are passed
        // over and the reference stays.
        if (note->beginTime() == reference->beginTime())
            continue;
        const auto difference
            = float(structure.beatIndexD(note->beginTime()) - structure.beatIndexD(reference->beginTime()));
        // The reference moves to each new onset, so only neighbouring onsets are compared. Beat
        // indexes 0, 0, 4 and 6 give the differences 4 and 2, and the result is 2.
        reference = note;
        if (!found || difference < smallest)
            smallest = difference;
        found = true;
    }
    // Fewer than two different onsets, or a difference that is not positive, give the fallback of
    // 4.
    return found && smallest > 0.0f ? smallest : 4.0f;
}

std::vector<StaffSymbols> SequenceTrack::staffSymbolsPerMeasure(SongTimeStructure& structure, int staff) const
{
    std::vector<std::shared_ptr<KeySignatureSequenceEvent>> keys = eventsByType<KeySignatureSequenceEvent>();
    // A default entry keeps both lists from being empty, so the indexes in the loop point at an
    // element from the first bar on.
    if (keys.empty())
        keys.push_back(std::make_shared<KeySignatureSequenceEvent>(0, 0));
    std::vector<std::shared_ptr<TimeSignatureSequenceEvent>> signatures = eventsByType<TimeSignatureSequenceEvent>();
    if (signatures.empty())
        signatures.push_back(std::make_shared<TimeSignatureSequenceEvent>(structure.firstTimeSignature()));

    std::vector<StaffSymbols> symbols;
    symbols.reserve(structure.measureCount());
    size_t key = 0;
    size_t signature = 0;
    // Both lists are in time order, so one pass with an index into each is enough. With keys in
    // bars 0 and 4, bars 0 to 3 show the first and bar 4 the second. A first key that begins later
    // than bar 0 also serves the bars before it.
    for (int bar = 0; bar < int(structure.measureCount()); ++bar) {
        if (signature + 1 < signatures.size() && signatures[signature + 1]->beginTime().bar <= bar)
            ++signature;
        if (key + 1 < keys.size() && keys[key + 1]->beginTime().bar <= bar)
            ++key;
        StaffSymbols measure;
        // The clef is asked for at the start of the bar, so a change within the bar shows from the
        // next one.
        measure.clef = d->metaData.clef(SongTime(bar, 0.0f), staff);
        measure.fifths = keys[key]->fifths();
        measure.lineCount = 5;
        measure.timeSignature = signatures[signature];
        symbols.push_back(std::move(measure));
    }
    return symbols;
}

SequenceTrack::MetaData& SequenceTrack::metaData()
{
    return d->metaData;
}

const SequenceTrack::MetaData& SequenceTrack::metaData() const
{
    return d->metaData;
}

// ---------------------------------------------------------------------------------------------------
// Diagnostics

void SequenceTrack::dumpInfo(FILE* file) const
{
    fprintf(file, "      SequenceTrack # %p\n", static_cast<const void*>(d.get()));
    // Lists only notes among the events now active in playback; printEventsDebug goes through the
    // whole track.
    for (const auto& active : d->activeEvents) {
        if (const NoteSequenceEvent* note = active.event->asNoteEvent())
            fprintf(file, "      SequenceTrack # note: %d\n", note->noteNumberInt());
    }
}

void SequenceTrack::printEventsDebug() const
{
    for (const auto& event : d->events) {
        Trace::debug("SequenceTrack::printEventsDebug # %s start = %d:%.3f duration = %.3f",
            Basalt::typeName(*event).constData(), event->beginTime().bar, double(event->beginTime().sixteenth),
            double(event->durationSixteenths()));
    }
}

} // namespace Scorebase

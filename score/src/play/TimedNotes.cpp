#include <Scorebase/TimedNotes.h>

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/KeySteps.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/SongTimeStructure.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace Scorebase {

using Basalt::Trace;
using Toneforge::Expression;

namespace {

const TimedNotes::Note& sharedDefaultNote()
{
    static const TimedNotes::Note note;
    return note;
}

bool isSameVoice(const NoteSequenceEvent& note, int staff, int take)
{
    return note.staff() == staff && note.visual().take == take;
}

// The sounding note of the second half of a two-note tremolo that begins at `startIndex`: the next
// stop in the start note's voice, since two voices of a staff can tremolo at once. The search ends
// at the next tremolo that begins in that voice, so that unmatched starts do not make every start
// scan the rest of the track.
const NoteSequenceEvent* findTremoloStop(
    const std::vector<std::shared_ptr<SequenceTrack::Event>>& events, size_t startIndex, const NoteSequenceEvent& start)
{
    const int staff = start.staff();
    const int take = start.visual().take;
    for (size_t i = startIndex + 1; i < events.size(); ++i) {
        const NoteSequenceEvent* note = events[i]->asNoteEvent();
        if (!note || !isSameVoice(*note, staff, take))
            continue;
        const Expression::TremoloType type = note->expression().tremoloType;
        if (type == Expression::TremoloStop)
            return note;
        if (type == Expression::TremoloStart)
            return nullptr;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Note

Voicebook::Technique TimedNotes::Note::getTechnique(Voicebook::Technique fallback) const
{
    const Voicebook::Technique technique = event.expression().technique;
    return technique == Voicebook::Technique::none ? fallback : technique;
}

bool TimedNotes::Note::isRicochet() const
{
    return event.expression().technique == Voicebook::Technique::ricochet;
}

bool TimedNotes::Note::isTremolo() const
{
    return event.expression().tremoloLineCount != 0 && alternateNote == 0;
}

bool TimedNotes::Note::containsTrillNote(Toneforge::NoteNumber n) const
{
    return int(n) == alternateNote || n == event.noteNumber();
}

// ---------------------------------------------------------------------------------------------------
// Preparing

// The state of one prepare run: the key and clef reached, the chord being collected and the note
// counter.
struct TimedNotes::Preparation
{
    Preparation(SequenceTrack& track, SongTimeStructure& timing, int staff)
        : m_timing(timing)
        , m_staff(staff)
    {
        m_clef = track.metaData().clef(SongTime(0, 0.0f), std::max(staff, 0));
        m_steps.calculateStepsFromClefs(m_key, m_clef, m_clef);
        m_chordGroup.reserve(10);
    }

    SongTimeStructure& m_timing;
    const int m_staff;
    KeySteps m_steps;
    int m_key = 0;
    Clef m_clef = ClefTreble;
    std::vector<int> m_chordGroup;
    int m_noteCounter = 0;
    SongTime m_previousBegin{-1, -1.0f};
    float m_previousSeconds = -1.0f;
    // The index of the last listed note of each note number, for finding where a tie began.
    std::unordered_map<int, int> m_lastIndexOfNoteNumber;
};

void TimedNotes::prepare(std::shared_ptr<SequenceTrack> track, std::shared_ptr<SongTimeStructure> timing, int staff,
    const Voicebook::InstrumentId& instrument)
{
    m_notes.clear();
    if (!track || !timing) {
        Trace::error("TimedNotes::prepare # Needs a track and a time structure");
        return;
    }
    m_instrument = instrument.isEmpty() ? track->metaData().instrumentId() : instrument;

    Preparation state(*track, *timing, staff);
    const EventList& events = track->eventsRef();
    m_notes.reserve(track->noteCount());
    for (size_t i = 0; i < events.size(); ++i)
        prepareEvent(state, events, i);
    closeChordGroup(state);
}

void TimedNotes::prepareEvent(Preparation& state, const EventList& events, size_t index)
{
    SequenceTrack::Event& event = *events[index];
    NoteSequenceEvent* noteEvent = event.asNoteEvent();
    if (state.m_staff >= 0 && event.staff() >= 0 && event.staff() != state.m_staff) {
        if (noteEvent)
            ++state.m_noteCounter;
        return;
    }
    if (noteEvent && noteEvent->isPlayableNote()) {
        addPlayableNote(state, events, index, *noteEvent);
        ++state.m_noteCounter;
        return;
    }
    if (const KeySignatureSequenceEvent* key = event.asKeySignatureEvent()) {
        state.m_key = key->fifths();
        state.m_steps.calculateStepsFromClefs(state.m_key, state.m_clef, state.m_clef);
    } else if (const LinearVisualSequenceEvent* visual = event.asLinearVisualEvent();
               visual && isClef(visual->symbol())) {
        state.m_clef = toSequenceClef(visual->symbol());
        state.m_steps.calculateStepsFromClefs(state.m_key, state.m_clef, state.m_clef);
    }
    if (noteEvent)
        ++state.m_noteCounter;
}

void TimedNotes::addPlayableNote(
    Preparation& state, const EventList& events, size_t index, const NoteSequenceEvent& event)
{
    Note note;
    note.event = event;
    note.originalIndex = state.m_noteCounter;
    note.beginSeconds = float(state.m_timing.songTimeToSeconds(event.beginTime()));
    note.endSeconds = float(state.m_timing.songTimeToSeconds(event.beginTime(), event.durationSixteenths()));

    groupByBeginTime(state, note);
    addSecondNote(state, events, index, note);

    int target = -1;
    const Expression& expression = event.expression();
    if (expression.hasSlurEnd() || expression.hasSlurContinue())
        target = findSlurPredecingCombineIndex(note);
    if (expression.hasTiedEnd())
        target = findTiedPredecingCombineIndex(event, state);

    if (target >= 0) {
        Trace::debug("TimedNotes::prepare # Combining note %d", note.originalIndex);
        Note& combined = m_notes[size_t(target)];
        combined.endSeconds = note.endSeconds;
        combined.combinedIds.push_back(event.id().value());
        return;
    }
    const int newIndex = int(m_notes.size());
    state.m_chordGroup.push_back(newIndex);
    state.m_lastIndexOfNoteNumber[event.noteNumberInt()] = newIndex;
    m_notes.push_back(std::move(note));
}

void TimedNotes::groupByBeginTime(Preparation& state, const Note& note)
{
    const SongTime& begin = note.event.beginTime();
    if (begin != state.m_previousBegin) {
        closeChordGroup(state);
    } else if (std::fabs(note.beginSeconds - state.m_previousSeconds) > 0.01f) {
        Trace::error("TimedNotes::prepare # Note begin time mismatch %s -> %.2f vs %.2f", begin.toString().c_str(),
            state.m_previousSeconds, note.beginSeconds);
    }
    state.m_previousBegin = begin;
    state.m_previousSeconds = note.beginSeconds;
}

void TimedNotes::closeChordGroup(Preparation& state)
{
    if (state.m_chordGroup.size() >= 3)
        markAsChord(state.m_chordGroup);
    state.m_chordGroup.clear();
}

void TimedNotes::addSecondNote(Preparation& state, const EventList& events, size_t index, Note& note)
{
    const Expression& expression = note.event.expression();
    if (expression.tremoloType == Expression::TremoloStart) {
        const NoteSequenceEvent* stop = findTremoloStop(events, index, note.event);
        if (stop && stop->hasId()) {
            note.alternateNote = stop->noteNumberInt();
            note.combinedIds.push_back(stop->id().value());
        }
    } else if (expression.trill != 0) {
        // The next step up on the staff, where the written note stands; it sounds as far away as the note.
        const int offset = note.event.visual().soundingOffset;
        note.alternateNote = state.m_steps.noteOnNextLine(note.event.writtenNoteNumberInt()) + offset;
    }
}

// Same-pitch notes under one slur are one sound only when nothing is played between them: the
// slur's begin must be among the staff's latest notes before this one (a chord), so a slurred C-D-C
// keeps three notes.
int TimedNotes::findSlurPredecingCombineIndex(const Note& note) const
{
    const NoteVisual& visual = note.event.visual();
    const int staff = note.event.staff();
    const SongTime& begin = note.event.beginTime();
    bool seenStaffNote = false;
    SongTime latestBegin;
    for (int i = int(m_notes.size()) - 1; i >= 0; --i) {
        const Note& candidate = m_notes[size_t(i)];
        if (candidate.event.staff() != staff || candidate.event.beginTime() == begin)
            continue;
        if (!seenStaffNote) {
            seenStaffNote = true;
            latestBegin = candidate.event.beginTime();
        } else if (candidate.event.beginTime() < latestBegin) {
            return -1;
        }
        if (!candidate.event.expression().hasSlurBeginOrContinue()
            || candidate.event.visual().slurBeginNumber != visual.slurEndNumber)
            continue;
        const bool samePitch
            = candidate.event.noteNumber() == note.event.noteNumber() && candidate.alternateNote == note.alternateNote;
        return samePitch ? i : -1;
    }
    return -1;
}

int TimedNotes::findTiedPredecingCombineIndex(const NoteSequenceEvent& event, const Preparation& state) const
{
    // The latest note of the key in the same voice and staff; a chain has been merged into its first
    // note, which still carries the tie.
    const auto found = state.m_lastIndexOfNoteNumber.find(event.noteNumberInt());
    if (found == state.m_lastIndexOfNoteNumber.end())
        return -1;
    // The tie's start is among the latest notes; a track of ties into nothing must not make each of
    // them search the whole list.
    constexpr int searchedNotes = 256;
    for (int i = found->second; i >= 0 && i > found->second - searchedNotes; --i) {
        const Note& candidate = m_notes[size_t(i)];
        if (candidate.event.noteNumber() != event.noteNumber()
            || !isSameVoice(candidate.event, event.staff(), event.visual().take))
            continue;
        return candidate.event.expression().hasTiedBegin() ? i : -1;
    }
    return -1;
}

void TimedNotes::markAsChord(const std::vector<int>& indices)
{
    // One note per sounding number; of two with the same number the later one ranks.
    std::map<int, int> byNoteNumber;
    for (int index : indices)
        byNoteNumber[int(m_notes[size_t(index)].event.playNoteNumber(m_instrument))] = index;
    int rank = 1;
    for (const auto& [noteNumber, index] : byNoteNumber) {
        Note& note = m_notes[size_t(index)];
        note.chordIndex = rank++;
        const float duration = note.event.durationSixteenths();
        if (duration <= 4.01f)
            note.endSeconds = std::min(note.beginSeconds + 0.1f, note.endSeconds);
        else
            note.endSeconds = note.beginSeconds + 0.6f * (note.endSeconds - note.beginSeconds);
    }
}

// ---------------------------------------------------------------------------------------------------
// Queries

void TimedNotes::addNote(Note& note)
{
    m_notes.push_back(note);
}

const TimedNotes::Note& TimedNotes::note(size_t i) const
{
    if (i < m_notes.size())
        return m_notes[i];
    Trace::error("TimedNotes::note # Asked for note %d of %d", int(i), int(m_notes.size()));
    return sharedDefaultNote();
}

const TimedNotes::Note& TimedNotes::back() const
{
    if (!m_notes.empty())
        return m_notes.back();
    Trace::error("TimedNotes::back # There are no notes");
    return sharedDefaultNote();
}

double TimedNotes::firstNoteOnTime() const
{
    return m_notes.empty() ? 0.0 : m_notes.front().beginSeconds;
}

double TimedNotes::endTime() const
{
    return m_notes.empty() ? 0.0 : m_notes.back().endSeconds;
}

TimedNotes::Note TimedNotes::noteByOriginalIndex(int index) const
{
    const Note* note = notePtrByOriginalIndex(index);
    return note ? *note : Note();
}

const TimedNotes::Note* TimedNotes::notePtrByOriginalIndex(int index) const
{
    for (const Note& note : m_notes) {
        if (note.originalIndex == index)
            return &note;
    }
    return nullptr;
}

namespace {

struct Closest
{
    int index = -1;
    // The distance of that note, or the limit when there is none.
    double distance = 0.0;
    bool takenAtOnce = false;
};

// The note from `from` on with the smallest distance below maxDistance, the earlier on a tie; a
// negative distance takes its note at once.
template <typename Distance>
Closest closestNote(const std::vector<TimedNotes::Note>& notes, int from, double maxDistance, Distance distanceOf)
{
    Closest closest;
    closest.distance = maxDistance;
    for (size_t i = size_t(std::max(0, from)); i < notes.size(); ++i) {
        const double distance = distanceOf(notes[i]);
        if (distance < 0.0)
            return Closest{int(i), 0.0, true};
        if (distance < closest.distance)
            closest = Closest{int(i), distance, false};
    }
    return closest;
}

} // namespace

int TimedNotes::findClosestNote(int from, double seconds, double maxDistance) const
{
    const Closest closest = closestNote(m_notes, from, maxDistance, [seconds](const Note& note) {
        if (note.beginSeconds <= seconds && seconds <= note.endSeconds)
            return -1.0;
        return std::min(std::fabs(seconds - note.beginSeconds), std::fabs(seconds - note.endSeconds));
    });
    if (!closest.takenAtOnce)
        Trace::debug("TimedNotes::findCloseNote # %d %d %f", from, closest.index, closest.distance);
    return closest.index;
}

int TimedNotes::findClosestNoteOn(int from, double seconds, double maxDistance) const
{
    const Closest closest = closestNote(
        m_notes, from, maxDistance, [seconds](const Note& note) { return std::fabs(seconds - note.beginSeconds); });
    Trace::debug("TimedNotes::findCloseNoteOn # %d %d %f", from, closest.index, closest.distance);
    return closest.index;
}

void TimedNotes::collectActiveNotes(size_t from, double t0, double t1, std::vector<size_t>& out) const
{
    for (size_t i = from; i < m_notes.size(); ++i) {
        const Note& note = m_notes[i];
        if (note.endSeconds < t0)
            continue;
        if (note.beginSeconds > t1)
            break;
        out.push_back(i);
    }
}

void TimedNotes::transpose(int semitones)
{
    Trace::debug("TimedNotes::transpose # %d", semitones);
    for (Note& note : m_notes)
        note.event.transpose(semitones);
}

} // namespace Scorebase

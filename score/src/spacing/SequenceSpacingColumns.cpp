/*
 * Holds the entries of the columns and answers questions about them. A vertical keeps the events
 * that share one x and how far they reach to either side; an item joins a main vertical with the
 * ones preceding it and searches them in turn. In the collision pass a vertical gathers the notes
 * of one staff into a context, which groups them into chords and compares these in pairs as
 * vertical ranges; the outcome goes into the entries as pixel offsets. Offsets and widths are
 * added up, so a reset has to come before each pass.
 */
#include <Scorebase/SequenceSpacing.h>

#include "SequenceSpacingOverlappingContext_p.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Widgetry/IntIdToStr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace Scorebase {

using Basalt::Trace;
using Widgetry::intIdToStr;

namespace {

using EventDetails = SequenceSpacing::EventDetails;
using Kind = EventDetails::Kind;

// The first match wins, so the order decides for an event that answers to more than one of these.
// addEvent stores the result, and the lookups rely on it instead of asking the event again.
Kind kindOf(SequenceTrack::Event& event)
{
    if (event.asNoteEvent())
        return Kind::Note;
    if (event.asRestEvent())
        return Kind::Rest;
    if (event.asKeySignatureEvent())
        return Kind::KeySignature;
    if (event.asTimeSignatureEvent())
        return Kind::TimeSignature;
    if (event.asLinearVisualEvent())
        return Kind::LinearVisual;
    return Kind::Other;
}

// The event itself, or a copy of it that carries its id.
bool isEntryOf(const EventDetails& entry, const SequenceTrack::Event* event)
{
    if (!event || !entry.event)
        return false;
    if (entry.event.get() == event)
        return true;
    // An event without an id matches only by address; otherwise entries without ids could be taken
    // for one another.
    return event->hasId() && entry.event->id() == event->id();
}

const NoteSequenceEvent* noteOf(const EventDetails& entry)
{
    return entry.kind == Kind::Note ? entry.event->asNoteEvent() : nullptr;
}

const NoteVisual* visualOf(const EventDetails& entry)
{
    // Rests count as well as notes, so multipleTakesOnStaff also sees the take of a rest.
    return entry.kind == Kind::Note || entry.kind == Kind::Rest ? entry.event->noteVisual() : nullptr;
}

const LinearVisualSequenceEvent* linearVisualOf(const EventDetails& entry)
{
    return entry.kind == Kind::LinearVisual ? entry.event->asLinearVisualEvent() : nullptr;
}

bool isBarLineEntry(const EventDetails& entry)
{
    const LinearVisualSequenceEvent* visual = linearVisualOf(entry);
    return visual && isBarLineOrRepeat(visual->symbol());
}

bool isClefEntry(const EventDetails& entry)
{
    const LinearVisualSequenceEvent* visual = linearVisualOf(entry);
    return visual && isClef(visual->symbol());
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Vertical: entries

float SequenceSpacing::Vertical::right() const
{
    return m_xPixels + m_expansionRight * m_unitPixels;
}

void SequenceSpacing::Vertical::expand(float left, float right)
{
    // A column only grows, and the widest reach on each side counts: placing (1, 0.5) and then
    // (0.4, 2) gives 1 to the left and 2 to the right.
    m_expansionLeft = std::max(m_expansionLeft, left);
    m_expansionRight = std::max(m_expansionRight, right);
}

void SequenceSpacing::Vertical::placeEvent(EventDetails&& details, const SequenceTrack::Event::VisualXRange& range)
{
    // The reach from placing is kept apart from the current one, which the collision pass widens,
    // so that resetForRecalculation can go back to it.
    m_placedExpansionLeft = std::max(m_placedExpansionLeft, range.left);
    m_placedExpansionRight = std::max(m_placedExpansionRight, range.right);
    expand(range.left, range.right);
    addEvent(std::move(details));
}

void SequenceSpacing::Vertical::addEvent(EventDetails&& details)
{
    // A null event becomes Other, so a kind such as Note or TimeSignature implies that the entry
    // has an event. The lookups by kind dereference it on that ground.
    details.kind = details.event ? kindOf(*details.event) : Kind::Other;
    m_events.push_back(std::move(details));
}

SequenceSpacing::EventDetails& SequenceSpacing::Vertical::event(size_t i)
{
    if (i < m_events.size())
        return m_events[i];
    Trace::error("SequenceSpacing::Vertical::event # Entry %zu of %zu", i, m_events.size());
    // One shared entry serves each bad index. It is emptied first, so that what a caller writes
    // into it does not show up at the next miss.
    static EventDetails empty;
    empty = EventDetails();
    return empty;
}

const SequenceSpacing::EventDetails& SequenceSpacing::Vertical::event(size_t i) const
{
    return const_cast<Vertical*>(this)->event(i);
}

SequenceSpacing::EventDetails* SequenceSpacing::Vertical::details(const SequenceTrack::Event* event)
{
    for (EventDetails& entry : m_events) {
        if (isEntryOf(entry, event))
            return &entry;
    }
    return nullptr;
}

const SequenceSpacing::EventDetails* SequenceSpacing::Vertical::details(const SequenceTrack::Event* event) const
{
    return const_cast<Vertical*>(this)->details(event);
}

SequenceSpacing::EventDetails* SequenceSpacing::Vertical::detailsForEvent(const SequenceTrack::Event* event)
{
    if (!event)
        return nullptr;
    for (EventDetails& entry : m_events) {
        if (entry.eventId == event->id())
            return &entry;
    }
    return nullptr;
}

const SequenceSpacing::EventDetails* SequenceSpacing::Vertical::detailsForEvent(const SequenceTrack::Event* event) const
{
    return const_cast<Vertical*>(this)->detailsForEvent(event);
}

bool SequenceSpacing::Vertical::contains(const SequenceTrack::Event* event) const
{
    return details(event) != nullptr;
}

float SequenceSpacing::Vertical::detailedPixels(const SequenceTrack::Event* event) const
{
    const EventDetails* entry = details(event);
    // An event that is not in the column gets the column's own x.
    return entry ? m_xPixels + entry->offsetPixels : m_xPixels;
}

bool SequenceSpacing::Vertical::isFlippedNote(const NoteSequenceEvent* note) const
{
    const EventDetails* entry = details(note);
    // Only flipCollidingChordNotes sets this; a note moved aside because of another take has an
    // offset but does not count as flipped.
    return entry && entry->flipped != 0.0f;
}

bool SequenceSpacing::Vertical::containsEventOn(int trackIndex, int staff) const
{
    return std::any_of(m_events.begin(), m_events.end(), [&](const EventDetails& entry) {
        // Entries that take no space do not occupy a staff, so expandPreceding may still use the
        // column for it.
        return entry.takesSpace && entry.trackIndex == trackIndex && entry.staff == staff;
    });
}

bool SequenceSpacing::Vertical::containsNotes() const
{
    return std::any_of(
        m_events.begin(), m_events.end(), [](const EventDetails& entry) { return entry.kind == Kind::Note; });
}

bool SequenceSpacing::Vertical::hasGraceNote(int trackIndex, int staff) const
{
    return std::any_of(m_events.begin(), m_events.end(), [&](const EventDetails& entry) {
        const NoteVisual* visual = visualOf(entry);
        return entry.trackIndex == trackIndex && entry.staff == staff && visual && visual->grace && visual->printObject;
    });
}

const LinearVisualSequenceEvent* SequenceSpacing::Vertical::firstBarLine() const
{
    for (const EventDetails& entry : m_events) {
        if (isBarLineEntry(entry))
            return linearVisualOf(entry);
    }
    return nullptr;
}

bool SequenceSpacing::Vertical::hasTimeSignature() const
{
    return std::any_of(
        m_events.begin(), m_events.end(), [](const EventDetails& entry) { return entry.kind == Kind::TimeSignature; });
}

TimeSignatureSequenceEvent* SequenceSpacing::Vertical::timeSignatureEvent(int trackIndex)
{
    for (EventDetails& entry : m_events) {
        if (entry.kind == Kind::TimeSignature && (trackIndex < 0 || entry.trackIndex == trackIndex))
            return entry.event->asTimeSignatureEvent();
    }
    return nullptr;
}

const KeySignatureSequenceEvent* SequenceSpacing::Vertical::keySignatureEvent(int trackIndex) const
{
    for (const EventDetails& entry : m_events) {
        // A negative track index accepts the key of any track, which is how buildBlocks asks.
        if (entry.kind == Kind::KeySignature && (trackIndex < 0 || entry.trackIndex == trackIndex))
            return entry.event->asKeySignatureEvent();
    }
    return nullptr;
}

Clef SequenceSpacing::Vertical::clefChange(int trackIndex, int staff) const
{
    for (const EventDetails& entry : m_events) {
        if (entry.trackIndex != trackIndex || !isClefEntry(entry))
            continue;
        const LinearVisualSequenceEvent* visual = linearVisualOf(entry);
        if (visual->staff() == staff)
            return toSequenceClef(visual->symbol());
    }
    return ClefNone;
}

bool SequenceSpacing::Vertical::multipleTakesOnStaff(int trackIndex, int staff) const
{
    int firstTake = -1;
    for (const EventDetails& entry : m_events) {
        if (entry.trackIndex != trackIndex)
            continue;
        const NoteVisual* visual = visualOf(entry);
        // Entries with a negative take are passed over, and the first valid take is the measure
        // for the rest: 2, -1, 2 gives false and 2, -1, 3 gives true.
        if (!visual || visual->staff != staff || !visual->printObject || visual->take < 0)
            continue;
        if (firstTake < 0)
            firstTake = visual->take;
        else if (visual->take != firstTake)
            return true;
    }
    return false;
}

bool SequenceSpacing::Vertical::containsOnlyPreambleEvents() const
{
    // True for a column without entries as well, since all_of holds for an empty range;
    // blockFirstEventX therefore passes over empty columns.
    return std::all_of(m_events.begin(), m_events.end(), [](const EventDetails& entry) {
        return entry.kind == Kind::KeySignature || entry.kind == Kind::TimeSignature || isClefEntry(entry);
    });
}

SongTime SequenceSpacing::Vertical::songTime() const
{
    // Columns are filled by begin time, so the first entry can speak for the others.
    return m_events.empty() ? SongTime() : m_events.front().event->beginTime();
}

QByteArray SequenceSpacing::Vertical::eventTypeNames() const
{
    QByteArray names;
    for (const EventDetails& entry : m_events)
        names += Basalt::typeName(*entry.event) + ' ';
    return names;
}

void SequenceSpacing::Vertical::resetForRecalculation()
{
    // Back to what placing left. The collision pass adds to offsets and widths, so without this
    // each new layout would move the notes further apart.
    m_expansionLeft = m_placedExpansionLeft;
    m_expansionRight = m_placedExpansionRight;
    m_flippedLeft = false;
    m_flippedRight = false;
    for (EventDetails& entry : m_events) {
        entry.offsetPixels = 0.0f;
        entry.flipped = 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------------
// Vertical: the collision pass

void SequenceSpacing::Vertical::flipCollidingChordNotes(OverlappingContext& context, const Params& params)
{
    const float shift = params.noteWidthUnits * params.unitPixels;
    for (const EventDetails& first : m_events) {
        // Each chord is handled from its base note. The others refer to it by chordBaseId, where 0
        // means that a note refers to no base.
        const NoteSequenceEvent* chordBase = noteOf(first);
        if (!chordBase || !chordBase->visual().hasChordNotes)
            continue;
        // Staff step to entry index; a later note on the same step takes the place of the earlier.
        std::map<int, size_t> byStep;
        const auto stepOf = [&](const NoteSequenceEvent& note) {
            return context.m_steps->stepsForKey(note.writtenNoteNumberInt(), int(note.visual().alter)).step;
        };
        // The address gives the index, which holds as long as nothing is added to m_events during
        // the walk.
        byStep[stepOf(*chordBase)] = size_t(&first - m_events.data());
        for (size_t i = 0; i < m_events.size(); ++i) {
            const NoteSequenceEvent* note = noteOf(m_events[i]);
            if (note && note->visual().chordBaseId != 0 && note->visual().chordBaseId == chordBase->id().value())
                byStep[stepOf(*note)] = i;
        }

        // The walk starts at the end away from the stem's tip: from the bottom for stems up, from
        // the top for stems down. The start value is far from any step, so the first note has no
        // neighbour and keeps its place.
        const bool down = chordBase->visual().stem == NoteVisual::StemDown;
        int previousStep = down ? 1000 : -1000;
        bool previousFlipped = false;
        const auto visit = [&](int step, size_t index) {
            const bool adjacent = down ? step == previousStep - 1 : step == previousStep + 1;
            // Flips alternate. For steps 0, 1 and 2 with the stem up, 0 stays, 1 is flipped to the
            // right, and 2 stays because 1 has moved out of its way.
            const bool flip = adjacent && !previousFlipped;
            if (adjacent)
                (down ? m_flippedLeft : m_flippedRight) = true;
            EventDetails& entry = m_events[index];
            if (flip) {
                // A stem up sends the note right, a stem down left, and the column then reaches at
                // least 1.5 units to that side.
                entry.offsetPixels += down ? -shift : shift;
                if (down)
                    m_expansionLeft = std::max(m_expansionLeft, 1.5f);
                else
                    m_expansionRight = std::max(m_expansionRight, 1.5f);
            }
            entry.flipped = flip ? 1.0f : 0.0f;
            previousStep = step;
            previousFlipped = flip;
        };
        if (down) {
            for (auto it = byStep.rbegin(); it != byStep.rend(); ++it)
                visit(it->first, it->second);
        } else {
            for (const auto& [step, index] : byStep)
                visit(step, index);
        }
    }
}

void SequenceSpacing::Vertical::expandOverlappingNotes(OverlappingContext& context, int trackIndex, int staff)
{
    collectNotes(context, trackIndex, staff);
    if (context.hasMultipleTakes()) {
        resolveOverlappingNotes(context);
        return;
    }
    if (!context.m_traceDebug)
        return;
    Trace::debug("SequenceSpacing::OverlappingContext::hasMultipleTakes # No overlap with %d notes",
        int(context.m_notes.size()));
    Trace::debug("SequenceSpacing::Vertical::expandOverlappingNotes # Only one take %d %d, %d notes out of %d",
        trackIndex, staff, int(context.m_notes.size()), int(m_events.size()));
}

void SequenceSpacing::Vertical::collectNotes(OverlappingContext& context, int trackIndex, int staff)
{
    // The order of m_events is kept, which notesToChords needs: a base note has to come before the
    // notes that refer to it.
    context.m_notes.clear();
    for (const EventDetails& entry : m_events) {
        if (context.m_traceDebug)
            Trace::debug("SequenceSpacing::Vertical::collectNotes # details.trackIndex = %d", entry.trackIndex);
        if (entry.trackIndex != trackIndex)
            continue;
        const NoteSequenceEvent* note = noteOf(entry);
        if (!note)
            continue;
        if (entry.staff == staff) {
            if (context.m_traceDebug)
                Trace::debug("SequenceSpacing::Vertical::collectNotes # Taking note on staff = %d", entry.staff);
            context.m_notes.push_back(note);
        } else if (context.m_traceDebug) {
            Trace::debug("SequenceSpacing::Vertical::collectNotes # Skipping note on staff = %d", entry.staff);
        }
    }
}

void SequenceSpacing::Vertical::resolveOverlappingNotes(OverlappingContext& context)
{
    if (context.m_traceDebug)
        Trace::debug("SequenceSpacing::Vertical::resolveOverlappingNotes %s", songTime().toString().c_str());
    context.notesToChords();
    const float unit = context.m_params.unitPixels;
    // Each pair is compared by vertical ranges alone, without regard to earlier shifts. With three
    // chords, the shifts from several pairs add up in the entries.
    for (int i = 0; i < context.m_chordCount; ++i) {
        for (int j = i + 1; j < context.m_chordCount; ++j) {
            const OverlappingContext::Chord& first = context.m_chords[size_t(i)];
            const OverlappingContext::Chord& second = context.m_chords[size_t(j)];
            const OverlappingContext::ChordSpace a = context.chordSpace(first, *context.m_steps);
            const OverlappingContext::ChordSpace b = context.chordSpace(second, *context.m_steps);
            if (context.m_traceDebug)
                Trace::debug("SequenceSpacing::OverlappingContext::calculateCollisionResolutionAsLines # space1 = %s, "
                             "space2 = %s",
                    a.toString().constData(), b.toString().constData());
            const float halfShift = OverlappingContext::calculateCollisionResolutionAsLines(a, b) * 0.5f;
            if (halfShift == 0.0f)
                continue;
            Trace::debug("SequenceSpacing::Vertical::resolveOverlappingNotes # halfShift = %.2f", halfShift);
            m_expansionLeft += std::fabs(halfShift);
            m_expansionRight += std::fabs(halfShift);

            const auto hasDottedNote = [](const OverlappingContext::Chord& chord) {
                return std::any_of(chord.notes.begin(), chord.notes.end(),
                    [](const NoteSequenceEvent* note) { return note->visual().dotted; });
            };
            // With unit 10 and a resolution of 0.8 the half shift is 0.4: the first chord goes 4
            // pixels left and the second 4 right. A dotted first chord goes 11.5 left instead. A
            // negative resolution swaps the sides and adds no room for dots.
            const float offset = unit * halfShift;
            float firstShift = offset;
            float secondShift = offset;
            // Room for the dots of the chord on the right.
            if (hasDottedNote(first) && offset > 0.0f)
                firstShift = offset + 0.75f * unit;
            else if (hasDottedNote(second) && halfShift > 0.0f)
                secondShift = offset + 0.75f * unit;
            for (const NoteSequenceEvent* note : first.notes)
                shiftEvent(note, -firstShift,
                    "SequenceSpacing::Vertical::resolveOverlappingNotes # missing details for chord1 note %s");
            for (const NoteSequenceEvent* note : second.notes)
                shiftEvent(note, secondShift,
                    "SequenceSpacing::Vertical::resolveOverlappingNotes # missing details for chord2 note %s");
        }
    }
}

void SequenceSpacing::Vertical::shiftEvent(const NoteSequenceEvent* note, float pixels, const char* missingTrace)
{
    // The shift is added, so that a flip within the chord and the shifts from other pairs remain.
    // missingTrace must hold exactly one %s, for the id.
    if (EventDetails* entry = detailsForEvent(note)) {
        entry->offsetPixels += pixels;
        return;
    }
    Trace::error(missingTrace, intIdToStr(note->id().value()).c_str());
}

// ---------------------------------------------------------------------------------------------------
// OverlappingContext

SequenceSpacing::OverlappingContext::OverlappingContext(const Params& params)
    : m_params(params)
    , m_traceDebug(Trace::isDebugOutputEnabled())
{ }

void SequenceSpacing::OverlappingContext::notesToChords()
{
    // Only the first m_chordCount chords are valid. The slots are reused and emptied when taken,
    // so notes from an earlier column may remain beyond them.
    m_chordCount = 0;
    for (const NoteSequenceEvent* note : m_notes) {
        const uint64_t baseId = note->visual().chordBaseId;
        if (baseId != 0) {
            Chord* chord = nullptr;
            for (int c = 0; c < m_chordCount && !chord; ++c) {
                // A chord is known by its first note, the base. If the base lies on another staff
                // it was not collected; the note is then reported and left out, so it keeps its
                // place.
                if (m_chords[size_t(c)].notes.front()->id().value() == baseId)
                    chord = &m_chords[size_t(c)];
            }
            if (chord)
                chord->notes.push_back(note);
            else
                Trace::error(
                    "SequenceSpacing::OverlapppingContext::notesToChords # Could not find chord %s for note %s",
                    intIdToStr(baseId).c_str(), intIdToStr(note->id().value()).c_str());
            continue;
        }
        // Leaving here drops all further notes, also those that belong to chords already begun;
        // they stay unshifted.
        if (m_chordCount == MaximumChordsTogether) {
            Trace::warning("SequenceSpacing::OverlapppingContext::notesToChords # MaximumChordsTogether reached");
            return;
        }
        Chord& chord = m_chords[size_t(m_chordCount++)];
        chord.take = note->visual().take;
        chord.notes.clear();
        chord.notes.push_back(note);
    }
}

SequenceSpacing::OverlappingContext::ChordSpace SequenceSpacing::OverlappingContext::chordSpace(
    const Chord& chord, const KeySteps& steps) const
{
    ChordSpace space;
    float top = 0.0f;
    float bottom = 0.0f;
    bool first = true;
    for (const NoteSequenceEvent* note : chord.notes) {
        // y grows downwards by half a unit per step, so top is the minimum. Steps 2 and 6 give -1
        // and -3; the heads then range from -3.4 to -0.6, and a stem up reaches to -13.4.
        const float y = -0.5f * float(steps.stepsForKey(note->writtenNoteNumberInt(), note->visual().accidental).step);
        top = first ? y : std::min(top, y);
        bottom = first ? y : std::max(bottom, y);
        first = false;
        // The last note that has a stem decides; notes without one do not override it.
        if (note->visual().stem != NoteVisual::StemNone)
            space.stem = note->visual().stem;
    }
    space.noteTop = top - 0.4f;
    space.noteBottom = bottom + 0.4f;
    space.stemTop = space.stem == NoteVisual::StemUp ? space.noteTop - 10.0f : space.noteTop;
    space.stemBottom = space.stem == NoteVisual::StemDown ? space.noteBottom + 10.0f : space.noteBottom;
    return space;
}

bool SequenceSpacing::OverlappingContext::hasMultipleTakes() const
{
    // Comparing neighbours is enough: as long as each take equals the one before, there is only
    // one.
    for (size_t i = 1; i < m_notes.size(); ++i) {
        const int previousTake = m_notes[i - 1]->visual().take;
        if (previousTake >= 0 && m_notes[i]->visual().take != previousTake)
            return true;
    }
    return false;
}

float SequenceSpacing::OverlappingContext::calculateCollisionResolutionAsLines(
    const ChordSpace& first, const ChordSpace& second)
{
    // Ordinary two-part writing ends here: a head at step 6 with the stem up covers -13.4 to -2.6,
    // one at step 2 with the stem down covers -1.4 to 9.4. Ranges that just touch count as
    // meeting.
    if (second.stemTop > first.stemBottom || first.stemTop > second.stemBottom)
        return 0.0f;
    // The heads are clear and only a stem is in the way, so the lower chord, which has the greater
    // y, goes right. A first chord around -1 and a second around -3 give -0.8, which
    // resolveOverlappingNotes turns into first right, second left.
    if (second.noteTop > first.noteBottom || first.noteTop > second.noteBottom) {
        const float firstMiddle = (first.noteTop + first.noteBottom) * 0.5f;
        const float secondMiddle = (second.noteTop + second.noteBottom) * 0.5f;
        return secondMiddle > firstMiddle ? 0.8f : -0.8f;
    }
    // The heads themselves overlap, which takes the widest shift, with the first chord on the
    // right.
    return -1.2f;
}

QByteArray SequenceSpacing::OverlappingContext::ChordSpace::toString() const
{
    char text[128];
    std::snprintf(text, sizeof(text), "note range: [%.2f %.2f] stem range: [%.2f %.2f] stem = %s", noteTop, noteBottom,
        stemTop, stemBottom, NoteVisual::stemStr(stem));
    return QByteArray(text);
}

// ---------------------------------------------------------------------------------------------------
// Item

SequenceSpacing::Vertical& SequenceSpacing::Item::ensurePreceding(size_t k)
{
    // A k equal to the size appends one column, as graceNoteTargetIndex may ask for; a greater k
    // also creates the empty columns in between.
    if (preceding.size() < k + 1)
        preceding.resize(k + 1);
    return preceding[k];
}

SequenceSpacing::Vertical& SequenceSpacing::Item::expandPreceding(int trackIndex, int staff, bool exclusive)
{
    // Different staffs share a column, but one staff of a track gets a new column for each event
    // that takes space. A clef and then a bar line on staff 0 make two columns, while a clef on
    // staff 1 joins the first.
    if (exclusive) {
        for (Vertical& vertical : preceding) {
            if (!vertical.containsEventOn(trackIndex, staff))
                return vertical;
        }
    } else if (!preceding.empty()) {
        return preceding.back();
    }
    preceding.emplace_back();
    return preceding.back();
}

int SequenceSpacing::Item::graceNoteTargetIndex(int trackIndex, int staff) const
{
    // Searches from the right for the last column the grace note has to follow. With a bar line in
    // column 0 and a grace note in column 1, the next grace note on the same staff gets 2, while
    // the first one on another staff gets 1.
    for (int k = int(preceding.size()) - 1; k >= 0; --k) {
        const Vertical& vertical = preceding[size_t(k)];
        if (vertical.hasTimeSignature() || vertical.hasGraceNote(trackIndex, staff) || vertical.hasBarline())
            return k + 1;
    }
    return 0;
}

bool SequenceSpacing::Item::containsNotes() const
{
    return main.containsNotes()
        || std::any_of(preceding.begin(), preceding.end(), [](const Vertical& v) { return v.containsNotes(); });
}

const KeySignatureSequenceEvent* SequenceSpacing::Item::changeOfKey(int trackIndex) const
{
    for (const Vertical& vertical : preceding) {
        if (const KeySignatureSequenceEvent* key = vertical.keySignatureEvent(trackIndex))
            return key;
    }
    return main.keySignatureEvent(trackIndex);
}

float SequenceSpacing::Item::firstX() const
{
    return preceding.empty() ? main.xPixels() : preceding.front().xPixels();
}

float SequenceSpacing::Item::blockFirstEventX() const
{
    // Looks from the main column leftwards. buildBlocks takes the result as the block's left edge,
    // so the clef and key changes before it fall into the preamble.
    for (auto it = preceding.rbegin(); it != preceding.rend(); ++it) {
        if (!it->containsOnlyPreambleEvents())
            return it->xPixels();
    }
    return main.xPixels();
}

int SequenceSpacing::Item::inWhichPrecedingVertical(const SequenceTrack::Event* event) const
{
    for (size_t k = 0; k < preceding.size(); ++k) {
        if (preceding[k].contains(event))
            return int(k);
    }
    // This does not tell an event in the main column from one that is absent; eventVertical
    // answers with the main column in both cases.
    return -1;
}

const SequenceSpacing::Vertical& SequenceSpacing::Item::eventVertical(const SequenceTrack::Event* event) const
{
    const int k = inWhichPrecedingVertical(event);
    return k >= 0 ? preceding[size_t(k)] : main;
}

float SequenceSpacing::Item::eventX(const SequenceTrack::Event* event) const
{
    return eventVertical(event).detailedPixels(event);
}

bool SequenceSpacing::Item::isFlippedNote(const NoteSequenceEvent* note) const
{
    return eventVertical(note).isFlippedNote(note);
}

const SequenceSpacing::Vertical* SequenceSpacing::Item::precedingVertical(const SequenceTrack::Event* event) const
{
    // The answer stays within the item: for an event in preceding column 2 it is column 1, for one
    // in the main column the last preceding one. The leftmost column has none, even when there are
    // earlier items.
    const int k = inWhichPrecedingVertical(event);
    if (k > 0)
        return &preceding[size_t(k - 1)];
    if (k == 0 || preceding.empty())
        return nullptr;
    return &preceding.back();
}

int SequenceSpacing::Item::precedingVerticalIndex(const Vertical& vertical) const
{
    for (size_t k = 0; k < preceding.size(); ++k) {
        // Compared by address, so the vertical must be one of this item's own; a copy is not
        // found.
        if (&preceding[k] == &vertical)
            return int(k);
    }
    return -1;
}

float SequenceSpacing::Item::precedingTotalWidth() const
{
    float total = 0.0f;
    for (const Vertical& vertical : preceding)
        total += vertical.width();
    return total;
}

Clef SequenceSpacing::Item::clefChange(int trackIndex, int staff) const
{
    // The main column is not searched, because placing puts clefs that have a width into preceding
    // columns.
    for (const Vertical& vertical : preceding) {
        const Clef clef = vertical.clefChange(trackIndex, staff);
        if (clef != ClefNone)
            return clef;
    }
    return ClefNone;
}

TimeSignatureSequenceEvent* SequenceSpacing::Item::timeSignatureEvent(int trackIndex)
{
    for (Vertical& vertical : preceding) {
        if (TimeSignatureSequenceEvent* signature = vertical.timeSignatureEvent(trackIndex))
            return signature;
    }
    return main.timeSignatureEvent(trackIndex);
}

bool SequenceSpacing::Item::firstEventX(int trackIndex, int staff, float& x) const
{
    for (const Vertical& vertical : preceding) {
        if (vertical.containsEventOn(trackIndex, staff)) {
            x = vertical.xPixels();
            return true;
        }
    }
    // x becomes 0 when nothing is found, while lastEventX leaves it as it was; in both, only the
    // return value tells whether x counts.
    x = main.containsEventOn(trackIndex, staff) ? main.xPixels() : 0.0f;
    return main.containsEventOn(trackIndex, staff);
}

bool SequenceSpacing::Item::lastEventX(int trackIndex, int staff, float& x) const
{
    // The main column is the rightmost of the item, so it is asked first, and the preceding ones
    // follow from right to left.
    if (main.containsEventOn(trackIndex, staff)) {
        x = main.xPixels();
        return true;
    }
    for (auto it = preceding.rbegin(); it != preceding.rend(); ++it) {
        if (it->containsEventOn(trackIndex, staff)) {
            x = it->xPixels();
            return true;
        }
    }
    return false;
}

bool SequenceSpacing::Item::multipleTakesOnStaff(int trackIndex, int staff) const
{
    // Takes are compared within one column; two takes spread over two columns do not count.
    if (main.multipleTakesOnStaff(trackIndex, staff))
        return true;
    return std::any_of(preceding.begin(), preceding.end(),
        [&](const Vertical& vertical) { return vertical.multipleTakesOnStaff(trackIndex, staff); });
}

void SequenceSpacing::Item::resetForRecalculation()
{
    main.resetForRecalculation();
    for (Vertical& vertical : preceding)
        vertical.resetForRecalculation();
}

} // namespace Scorebase

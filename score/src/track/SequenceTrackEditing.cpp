// Edits that know the event classes: slurs written into notes and document, empty bars in front of
// the music, and the clean-ups the score reader runs on every part.

#include "SequenceTrack_p.h"
#include "Truncation.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Widgetry/IntIdToStr.h>

#include <QSet>

#include <algorithm>
#include <set>

namespace Scorebase {

using Basalt::Trace;
using Widgetry::intIdToStr;

namespace {

bool isNoteOrRest(const SequenceTrack::Event& event)
{
    return event.noteVisual() != nullptr;
}

// A rest of the given length in sixteenths (16, 8, 4, 2 or 1).
std::shared_ptr<RestSequenceEvent> makeRest(int sixteenths, const SongTime& begin)
{
    int32_t shape = NoteVisual::Shape16th;
    switch (sixteenths) {
    case 16:
        shape = NoteVisual::ShapeWhole;
        break;
    case 8:
        shape = NoteVisual::ShapeHalf;
        break;
    case 4:
        shape = NoteVisual::ShapeQuarter;
        break;
    case 2:
        shape = NoteVisual::ShapeEighth;
        break;
    default:
        break;
    }
    NoteVisual visual;
    visual.shape = NoteVisual::restShape | shape;
    auto rest = std::make_shared<RestSequenceEvent>(visual);
    rest->setBeginTime(begin);
    rest->setDurationSixteenths(float(sixteenths));
    return rest;
}

// Tries the long lengths first, as the first match wins: 7 gives 4 and 40 gives 16. Anything below
// 2 gives 1, even 0, so a caller counting down has to stop by itself.
int largestRestNotAbove(int sixteenths)
{
    for (int length : {16, 8, 4, 2})
        if (length <= sixteenths)
            return length;
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Slurs

int SequenceTrack::allocateSlurId()
{
    // Stays 0 if no note has a slur, which makes the first number 1. createSlurById treats 0 and
    // below as a request for a new number.
    int largest = 0;
    for (const auto& event : d->events) {
        if (const NoteSequenceEvent* note = event->asNoteEvent())
            largest = std::max({largest, note->visual().slurBeginNumber, note->visual().slurEndNumber});
    }
    return largest + 1;
}

bool SequenceTrack::D::findSlurIndices(EventId first, EventId second, int& firstIndex, int& secondIndex) const
{
    firstIndex = -1;
    secondIndex = -1;
    // The scan ends once both indices are set, so a repeated id is noticed only if it turns up
    // before the other id. The later event then wins: for ids 5, 5, 7 and a slur from 5 to 7,
    // firstIndex ends as 1.
    for (size_t i = 0; i < events.size() && (firstIndex < 0 || secondIndex < 0); ++i) {
        const EventId& id = events[i]->id();
        if (id == first) {
            if (firstIndex >= 0)
                Trace::error("SequenceTrack::D::createSlurById # Multiple events with id1 %s",
                    intIdToStr(first.value()).c_str());
            firstIndex = int(i);
        }
        if (id == second) {
            if (secondIndex >= 0)
                Trace::error("SequenceTrack::D::createSlurById # Multiple events with id2 %s",
                    intIdToStr(second.value()).c_str());
            secondIndex = int(i);
        }
    }
    Trace::debug("SequenceTrack::D::createSlurById # id1: %s id2: %s index1: %d index2: %d",
        intIdToStr(first.value()).c_str(), intIdToStr(second.value()).c_str(), firstIndex, secondIndex);
    if (firstIndex >= 0 && secondIndex >= 0)
        return true;
    Trace::error("SequenceTrack::D::createSlurById # could not find notes, id1: %s -> %d id2: %s -> %d",
        intIdToStr(first.value()).c_str(), firstIndex, intIdToStr(second.value()).c_str(), secondIndex);
    return false;
}

// Turns ids into indices, redirects the ends to the base notes of their chords and leaves all
// writing to createSlurByIndex, so a false result means that no event was changed.
bool SequenceTrack::createSlurById(
    EventId first, EventId second, Toneforge::Expression::SlurBegin slurBegin, int slurNumber)
{
    if (slurNumber <= 0)
        slurNumber = allocateSlurId();
    int firstIndex = -1;
    int secondIndex = -1;
    if (!d->findSlurIndices(first, second, firstIndex, secondIndex))
        return false;
    // A slur drawn to a later note of a chord belongs to the chord's first note.
    const NoteSequenceEvent* firstNote = d->events[size_t(firstIndex)]->asNoteEvent();
    const NoteSequenceEvent* secondNote = d->events[size_t(secondIndex)]->asNoteEvent();
    // Once an id is replaced, the old indices no longer fit and both are looked up again. If note
    // 11 has chordBaseId 10, a slur from 10 to 11 becomes 10 to 10, and createSlurByIndex refuses
    // it for its equal indices. An end that is not a note skips this block and is refused there
    // too.
    if (firstNote && secondNote && (firstNote->visual().chordBaseId != 0 || secondNote->visual().chordBaseId != 0)) {
        if (firstNote->visual().chordBaseId != 0)
            first = EventId(firstNote->visual().chordBaseId);
        if (secondNote->visual().chordBaseId != 0)
            second = EventId(secondNote->visual().chordBaseId);
        if (!d->findSlurIndices(first, second, firstIndex, secondIndex))
            return false;
    }
    return createSlurByIndex(size_t(firstIndex), size_t(secondIndex), slurBegin, slurNumber);
}

// All checks come before the first write, so a slur is set at both ends or not at all. slurNumber
// is stored as given; finding a free one is up to the caller.
bool SequenceTrack::createSlurByIndex(
    size_t first, size_t second, Toneforge::Expression::SlurBegin slurBegin, int slurNumber)
{
    // The ends may come in either order: with 7 and 3 the slur runs from event 3 to event 7. Only
    // the larger index then needs testing against the size.
    const size_t lo = std::min(first, second);
    const size_t hi = std::max(first, second);
    if (hi >= d->events.size() || lo == hi) {
        Trace::error("SequenceTrack::D::createSlurByIndex # Index error");
        return false;
    }
    NoteSequenceEvent* begin = d->events[lo]->asNoteEvent();
    NoteSequenceEvent* end = d->events[hi]->asNoteEvent();
    if (!begin || !end) {
        Trace::error("SequenceTrack::D::createSlurByIndex # note1: %p note2: %p (%s %s)", static_cast<void*>(begin),
            static_cast<void*>(end), Basalt::typeName(*d->events[lo]).constData(),
            Basalt::typeName(*d->events[hi]).constData());
        return false;
    }
    // Expression, visual data and document nodes all record the slur and have to change together.
    // The same number goes to both ends, so that the end can be matched to its beginning.
    begin->expression().slur = slurBegin;
    begin->visual().slurBeginNumber = slurNumber;
    begin->domNodes().setSlurBegin(slurBegin, slurNumber);
    end->expression().slurEnd = Toneforge::Expression::SlurEnds;
    end->visual().slurEndNumber = slurNumber;
    end->domNodes().setSlurEnd(Toneforge::Expression::SlurEnds, slurNumber);
    return true;
}

bool SequenceTrack::createTie(size_t, size_t)
{
    Trace::error("SequenceTrack::D::createTie # Unimplemented");
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Empty bars in front

bool SequenceTrack::prependEmptyBars(std::shared_ptr<SongTimeStructure> structure, int count)
{
    if (!structure) {
        Trace::error("SequenceTrack::prependEmptyBars # No time structure");
        return false;
    }
    if (count < 0) {
        Trace::error("SequenceTrack::prependEmptyBars # Cannot take away %d bars", -count);
        return false;
    }
    // Checked before the first change, so that a refusal leaves the track as it was.
    if (!D::barsCanMove(d->events, count, "SequenceTrack::prependEmptyBars"))
        return false;
    // This has to come first: it looks for the music in bar 0, and after addPreRollBar with a
    // count of 3 that music starts in bar 3.
    d->addLeadingRestsToFirstBar();
    d->addPreRollBar(*structure, count);
    return true;
}

// The first bar is filled with rests up to its first note or rest, so that the bars in front of it
// read as whole bars. The rests are never longer than the bar itself.
void SequenceTrack::D::addLeadingRestsToFirstBar()
{
    const int firstNote = track->firstNoteEventIndex(false);
    if (firstNote < 0 || events[size_t(firstNote)]->beginTime().bar != 0)
        return;
    // A rest already in the bar counts as the start of the music, so just the time before it is
    // filled.
    const auto first = std::find_if(events.begin(), events.end(),
        [](const auto& event) { return event->beginTime().bar > 0 || isNoteOrRest(*event); });
    if (first == events.end() || (*first)->beginTime().bar > 0)
        return;
    // Whole sixteenths are enough, as the shortest rest made here lasts one. The value is taken
    // before the loop adds events, since an insertion can invalidate the iterator.
    int remaining = roundToInt((*first)->beginTime().sixteenth);
    constexpr int longestLeadingRest = 64; // four whole bars: more than any bar of the score model
    if (remaining > longestLeadingRest) {
        Trace::warning("SequenceTrack::D::addLeadingRestsToFirstBar # First note at %s, resting %d sixteenths",
            (*first)->beginTime().toString().c_str(), longestLeadingRest);
        remaining = longestLeadingRest;
    }
    int offset = 0;
    // Places the rests end to end, longest first. A first note at sixteenth 7 gets a quarter rest
    // at 0, an eighth rest at 4 and a 16th rest at 6.
    while (remaining > 0) {
        const int length = largestRestNotAbove(remaining);
        addSequenceEvent(makeRest(length, SongTime(0, float(offset))));
        offset += length;
        remaining -= length;
    }
}

// Inserts count pairs of rest and bar line before the first note or rest, then shifts everything
// from that event on. Events listed ahead of it, such as an opening clef, keep their time and so
// stay in front of the empty bars. With count 2 the new events are a rest at bar 0, a line at bar
// 1, a rest at bar 1 and a line at bar 2; music in bar 0 moves to bar 2.
void SequenceTrack::D::addPreRollBar(const SongTimeStructure& structure, int count)
{
    const auto first
        = std::find_if(events.begin(), events.end(), [](const auto& event) { return isNoteOrRest(*event); });
    if (first == events.end())
        return;
    // Kept as an index because the insertions below invalidate iterators.
    size_t index = size_t(first - events.begin());
    const auto barSixteenths = float(structure.firstTimeSignature().sixteenths());
    for (int bar = 0; bar < count; ++bar) {
        Trace::debug("SequenceTrack::addPreRollBar # Inserting a rest and vertical a single bar line");
        auto rest = makeRest(16, SongTime(bar, 0.0f));
        // Replaces the 16 set by makeRest: a bar of 12 sixteenths shows a whole rest that lasts
        // 12.
        rest->setDurationSixteenths(barSixteenths);
        auto barLine = std::make_shared<LinearVisualSequenceEvent>(CharBarlineSingle, 0);
        barLine->setBeginTime(SongTime(bar + 1, 0.0f));
        events.insert(events.begin() + std::ptrdiff_t(index), {rest, barLine});
        index += 2;
    }
    // prependEmptyBars made sure that every event can move.
    for (; index < events.size(); ++index) {
        SongTime begin = events[index]->beginTime();
        (void)begin.moveBars(count);
        events[index]->setBeginTime(begin);
    }
}

// ---------------------------------------------------------------------------------------------------
// Clean-ups

int SequenceTrack::removeDuplicateEvents()
{
    // One pass over each run of events at the same time: the first tempo and the first words of
    // each text stay, later ones go. Comparing every event with all others of its run would make a
    // file with many texts at one moment take quadratic time to read.
    auto& events = d->events;
    std::vector<bool> duplicate(events.size(), false);
    int removed = 0;
    size_t runStart = 0;
    while (runStart < events.size()) {
        // Relies on events of equal time being neighbours: the run ends at the first event with
        // another time, and texts beyond it are not compared.
        const SongTime begin = events[runStart]->beginTime();
        size_t runEnd = runStart + 1;
        while (runEnd < events.size() && events[runEnd]->beginTime() == begin)
            ++runEnd;
        bool tempoSeen = false;
        QSet<QString> wordsSeen;
        for (size_t i = runStart; i < runEnd; ++i) {
            if (const WordsSequenceEvent* words = events[i]->asWordsEvent()) {
                // The set does not grow when the text is already in it, which marks this event as
                // a repeat.
                const qsizetype before = wordsSeen.size();
                wordsSeen.insert(words->words());
                duplicate[i] = wordsSeen.size() == before;
            } else if (events[i]->asTempoEvent()) {
                duplicate[i] = tempoSeen;
                tempoSeen = true;
            }
            removed += duplicate[i] ? 1 : 0;
        }
        runStart = runEnd;
    }
    if (removed == 0)
        return 0;
    size_t index = 0;
    // The predicate ignores its argument and counts along with the events from front to back.
    // index is captured by reference, so copies of the predicate share one count.
    std::erase_if(events, [&](const std::shared_ptr<Event>&) { return duplicate[index++]; });
    return removed;
}

// A clef goes if the last one kept on its staff has the same symbol: treble, treble, bass, bass,
// treble becomes treble, bass, treble, and 2 is returned. Clefs of other staffs do not touch
// previous.
int SequenceTrack::D::removeRedundantClefs(int staff)
{
    // Points to a clef that is kept, so it stays valid while erase_if moves the shared pointers
    // about.
    const LinearVisualSequenceEvent* previous = nullptr;
    int removed = 0;
    std::erase_if(events, [&](const std::shared_ptr<Event>& event) {
        const LinearVisualSequenceEvent* clef = event->asLinearVisualEvent();
        if (!clef || clef->staff() != staff || !isClef(clef->symbol()))
            return false;
        Trace::debug("SequenceTrack::D::removeRedundantClefs # previous: %p current: %p staff: %d",
            static_cast<const void*>(previous), static_cast<const void*>(clef), staff);
        if (previous && previous->symbol() == clef->symbol()) {
            Trace::debug("SequenceTrack::D::removeRedundantClefs # Removing clef %x at: %s staff: %d",
                unsigned(clef->symbol()), clef->beginTime().toString().c_str(), staff);
            ++removed;
            return true;
        }
        previous = clef;
        return false;
    });
    return removed;
}

int SequenceTrack::removeRedundantClefs()
{
    // Collected before any removal, as removing clefs changes the list walked here.
    std::set<int> staffs;
    for (const auto& event : d->events) {
        const LinearVisualSequenceEvent* symbol = event->asLinearVisualEvent();
        if (symbol && isClef(symbol->symbol()))
            staffs.insert(symbol->staff());
    }
    int removed = 0;
    for (int staff : staffs)
        removed += d->removeRedundantClefs(staff);
    return removed;
}

// Tempo events and words that affect the tempo count as one kind: the first of either stays and
// all later ones go, even a tempo event right behind such words.
int SequenceTrack::removeTempoChanges()
{
    bool firstKept = false;
    const size_t removed = std::erase_if(d->events, [&](const std::shared_ptr<Event>& event) {
        const WordsSequenceEvent* words = event->asWordsEvent();
        const bool changesTempo = event->asTempoEvent() || (words && words->affectsTempo());
        if (!changesTempo)
            return false;
        if (!firstKept) {
            firstKept = true;
            return false;
        }
        return true;
    });
    return int(removed);
}

} // namespace Scorebase

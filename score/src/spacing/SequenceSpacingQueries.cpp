/*
 * Answers questions about a layout that has already been computed: where a time, bar or event lies
 * horizontally, and what stands next to it. The items sit in a map ordered by SongTime, so an
 * exact question uses find and a question about a stretch of time uses lower_bound and walks on
 * from there. An item holds one main vertical and a list of preceding ones, and event questions
 * are passed on to the item found at the event's begin time. Failed lookups mostly trace an error
 * and return a neutral value such as 0, false or null. Nothing here changes the layout.
 */
#include <Scorebase/SequenceSpacing.h>

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SongTimeStructure.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

namespace Scorebase {

using Basalt::Trace;

bool SequenceSpacing::isEmpty() const
{
    return !m_timing || m_timing->measureCount() == 0;
}

// An index past the end is traced and gives a null pointer, so callers have to test the result
// before using it.
std::shared_ptr<SequenceTrack> SequenceSpacing::track(size_t i)
{
    if (i < m_tracks.size())
        return m_tracks[i];
    Trace::error("SequenceSpacing::track # Track %zu of %zu", i, m_tracks.size());
    return nullptr;
}

size_t SequenceSpacing::totalEventCount() const
{
    // Each track pointer is followed without a test, so m_tracks must not hold null entries.
    size_t count = 0;
    for (const std::shared_ptr<SequenceTrack>& track : m_tracks)
        count += track->sequenceEventCount();
    return count;
}

const SequenceSpacing::Block& SequenceSpacing::block(size_t i) const
{
    if (i < m_blocks.size())
        return m_blocks[i];
    Trace::error("SequenceSpacing::block # Block %zu of %zu", i, m_blocks.size());
    // The function returns a reference, so the fallback block has to outlive the call; one static
    // instance serves every bad index.
    static const Block empty;
    return empty;
}

const SequenceSpacing::Item* SequenceSpacing::itemBySongTime(SongTime t) const
{
    const auto at = m_items.find(t);
    return at == m_items.end() ? nullptr : &at->second;
}

float SequenceSpacing::nominalX(SongTime t) const
{
    if (m_items.empty())
        return 0.0f;
    // A time between two items gets the x of the later one, and a time after the last item gets
    // the last item's x. With items at sixteenths 0 and 8 of a bar, asking for 4 answers with the
    // item at 8.
    const auto at = m_items.lower_bound(t);
    return at == m_items.end() ? m_items.rbegin()->second.main.xPixels() : at->second.main.xPixels();
}

float SequenceSpacing::measureLeftX(int bar) const
{
    if (m_items.empty())
        return 0.0f;
    // A bar without items of its own resolves to the first item of a later bar, and past the last
    // item the right edge of the last measure is used. Unlike nominalX this asks for firstX, not
    // for the x of the main vertical.
    const auto at = m_items.lower_bound(SongTime(bar, 0.0f));
    return at == m_items.end() ? lastMeasureRightX() : at->second.firstX();
}

float SequenceSpacing::eventX(const SequenceTrack::Event* event) const
{
    // The begin time must match an item's key exactly, since no nearest item is searched for. A
    // null event takes the same error path as an unknown time.
    const Item* item = event ? itemBySongTime(event->beginTime()) : nullptr;
    if (!item) {
        Trace::error("SequenceSpacing::eventX # Invalid beginTime");
        return 0.0f;
    }
    return item->eventX(event);
}

bool SequenceSpacing::isFlippedNote(const NoteSequenceEvent* note) const
{
    const Item* item = note ? itemBySongTime(note->beginTime()) : nullptr;
    if (!item) {
        Trace::error("SequenceSpacing::isFlippedNote # Invalid beginTime");
        return false;
    }
    return item->isFlippedNote(note);
}

// Finds the x of the neighbours on the event's own track and staff. A null event or an unknown
// begin time sets both outputs to 0 and returns false; an event without details also returns
// false, but leaves both at the x of its vertical.
bool SequenceSpacing::surroundingEventsXOnSameStaff(const SequenceTrack::Event* event, float& left, float& right) const
{
    if (!event) {
        Trace::error("SequenceSpacing::surroundingEventsXOnSameStaff # Invalid beginTime");
        left = right = 0.0f;
        return false;
    }
    Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # %s at %d %f", Basalt::typeName(*event).constData(),
        event->beginTime().bar, event->beginTime().sixteenth * 0.25);
    const auto at = m_items.find(event->beginTime());
    if (at == m_items.end()) {
        Trace::error("SequenceSpacing::surroundingEventsXOnSameStaff # Invalid beginTime");
        left = right = 0.0f;
        return false;
    }
    const Item& item = at->second;
    const Vertical& vertical = item.eventVertical(event);
    // Both sides start at the event's own x, so a side for which no neighbour turns up keeps that
    // value.
    left = right = vertical.xPixels();
    Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # Starting with: %f %f", left, right);
    const EventDetails* details = vertical.detailsForEvent(event);
    if (!details) {
        Trace::error("SequenceSpacing::surroundingEventsXOnSameStaff # Cannot find details");
        return false;
    }
    const int trackIndex = details->trackIndex;
    const int staff = details->staff;

    const auto next = std::next(at);
    if (next == m_items.end()) {
        right = lastMeasureRightX();
        Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # Took lastMeasureRightX: %f", right);
    } else {
        bool found = false;
        // Later items may hold nothing for this track and staff, so the search goes on, across bar
        // lines if need be, until firstEventX reports a hit.
        for (auto it = next; it != m_items.end() && !found; ++it) {
            const float before = right;
            if (it->second.firstEventX(trackIndex, staff, right)) {
                Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # Right from %s: %.2f",
                    it->first.toString().c_str(), before);
                found = true;
            }
        }
        if (!found) {
            right = lastMeasureRightX();
            Trace::debug(
                "SequenceSpacing::surroundingEventsXOnSameStaff # Took lastMeasureRightX: %f (failsafe)", right);
        }
    }

    // At the start of a bar, or in the very first item, the left neighbour is sought only among
    // this item's preceding verticals, not in the bar before. The tolerance of 0.001 absorbs
    // rounding in the float position.
    if (at == m_items.begin() || event->beginTime().sixteenth < 0.001f) {
        // A positive index steps back by one, so 2 selects preceding[1]. Index 0 has nothing
        // before it and left stays at the event's own x. A negative index takes the last preceding
        // vertical, if there is one.
        const int k = item.precedingVerticalIndex(vertical);
        const Vertical* before = nullptr;
        if (k > 0)
            before = &item.preceding[size_t(k) - 1];
        else if (k < 0 && !item.preceding.empty())
            before = &item.preceding.back();
        if (before) {
            left = before->xPixels();
            Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # is at beginning # A %f %f", left, right);
        } else {
            Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # is at beginning # B %f %f", left, right);
        }
        return true;
    }

    // A reverse iterator made from at refers to the item before it, so the event's own item is not
    // visited. If no earlier item matches, left keeps the event's own x.
    for (auto it = std::make_reverse_iterator(at); it != m_items.rend(); ++it) {
        if (it->second.lastEventX(trackIndex, staff, left)) {
            Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # Left from %s: %.2f",
                it->first.toString().c_str(), left);
            break;
        }
    }
    Trace::debug("SequenceSpacing::surroundingEventsXOnSameStaff # C track = %d, staff = %d, %f %f", trackIndex, staff,
        left, right);
    return true;
}

bool SequenceSpacing::multipleTakesInMeasure(int trackIndex, int staff, int bar) const
{
    // Items are sorted by time, so the walk starts at the bar's first item and can stop as soon as
    // the bar number changes.
    for (auto it = m_items.lower_bound(SongTime(bar, 0.0f)); it != m_items.end() && it->first.bar == bar; ++it) {
        if (it->second.multipleTakesOnStaff(trackIndex, staff))
            return true;
    }
    return false;
}

bool SequenceSpacing::beginsWithUpbeat() const
{
    if (isEmpty()) {
        Trace::error("SequenceSpacing::beginsWithUpbeat # Lacks first measure");
        return false;
    }
    // Items without notes are skipped, so the answer depends on where the first notes stand. If
    // those are not in bar 0, there is no upbeat.
    const auto firstWithNotes
        = std::find_if(m_items.begin(), m_items.end(), [](const auto& entry) { return entry.second.containsNotes(); });
    if (firstWithNotes == m_items.end() || firstWithNotes->first.bar != 0)
        return false;
    const float halfBarQuarters = float(m_timing->firstTimeSignature().quarters()) * 0.5f;
    // Sixteenths become quarters by the factor 0.25. With 4 quarters in the bar the limit is 2: a
    // first note at sixteenth 12 gives 3 and counts as an upbeat, while one at sixteenth 8 gives
    // exactly 2 and does not.
    return firstWithNotes->first.sixteenth * 0.25f > halfBarQuarters;
}

float SequenceSpacing::fastestScrollingSpeed(std::shared_ptr<SongTimeStructure> timing) const
{
    float speed = 1.0f;
    if (!timing)
        return speed;
    const int barCount = int(timing->measureCount());
    for (int bar = 1; bar < barCount; ++bar) {
        const float x0 = measureLeftX(bar - 1);
        const float x1 = measureLeftX(bar);
        const float seconds = float(timing->songTimeToSeconds(SongTime(bar, 0.0f)))
            - float(timing->songTimeToSeconds(SongTime(bar - 1, 0.0f)));
        // The divisor is at least one second, which rules out division by zero and damps very
        // short bars: 300 pixels in half a second count as 300 per second, not 600. The result
        // never drops below the starting value of 1.
        speed = std::max(speed, (x1 - x0) / std::max(seconds, 1.0f));
    }
    return speed;
}

float SequenceSpacing::smallestTimeDifferenceSixteenths(std::shared_ptr<SongTimeStructure> timing)
{
    float smallest = 8.0f;
    if (!timing)
        return smallest;
    // The start value lies far before the song, so the first item cannot produce the minimum.
    // Items at sixteenths 0, 4 and 6 give differences of 100, 4 and 2, hence 2. Wider gaps than 8
    // are reported as 8.
    float previous = -100.0f;
    for (const auto& [time, item] : m_items) {
        const float sixteenths = float(timing->songTimeToSixteenths(time));
        smallest = std::min(smallest, sixteenths - previous);
        previous = sixteenths;
    }
    return smallest;
}

void SequenceSpacing::debugDump() const
{
    int n = 0;
    for (const auto& [time, item] : m_items) {
        Trace::debug("SequenceSpacing::debugDump # ITEM %d at %s", n++, time.toString().c_str());
        for (size_t k = 0; k < item.preceding.size(); ++k)
            Trace::debug("SequenceSpacing::debugDump # PRECEDING %.2d, x: %.2f: %s", int(k),
                item.preceding[k].xPixels(), item.preceding[k].eventTypeNames().constData());
        Trace::debug("SequenceSpacing::debugDump # MAIN          x: %.2f: %s", item.main.xPixels(),
            item.main.eventTypeNames().constData());
    }
}

} // namespace Scorebase

/*
 * Turns the events of a song's tracks into horizontal positions. Adding a track sorts its events
 * by begin time into items, each a main column with the columns preceding it, so tracks must be
 * added before the layout that should show them. The layout then walks the items in time order,
 * moves colliding notes apart, spaces the columns, centres bar lines on request and at last cuts
 * the long row into blocks. Once that is done, times between or beyond the items are turned into x
 * by interpolation or extrapolation.
 */
#include <Scorebase/SequenceSpacing.h>

#include "SequenceSpacingOverlappingContext_p.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

namespace Scorebase {

using Basalt::Trace;

SequenceSpacing::SequenceSpacing() = default;
SequenceSpacing::SequenceSpacing(const SequenceSpacing& other) = default;
SequenceSpacing& SequenceSpacing::operator=(const SequenceSpacing& other) = default;
SequenceSpacing::~SequenceSpacing() = default;

void SequenceSpacing::clear()
{
    m_params = Params();
    m_logarithmBaseLn = 1.0f;
    m_items.clear();
    m_tracks.clear();
    m_blocks.clear();
    m_initialKeys.clear();
    m_timing.reset();
}

// ---------------------------------------------------------------------------------------------------
// Building

void SequenceSpacing::addTrack(std::shared_ptr<SequenceTrack> track)
{
    // A null track is refused before it gets an index, so the indices count added tracks only.
    if (!track) {
        Trace::error("SequenceSpacing::addTrack # No track");
        return;
    }
    const int trackIndex = int(m_tracks.size());
    m_tracks.push_back(track);
    ItemMap::iterator latest = m_items.end();
    for (const std::shared_ptr<SequenceTrack::Event>& event : track->eventsRef()) {
        if (event)
            placeEvent(event, trackIndex, latest);
    }
}

// The track's events come in time order: the item of the event before, or the place right after
// it, is where the next one usually goes.
SequenceSpacing::Item& SequenceSpacing::itemAt(const SongTime& time, ItemMap::iterator& latest)
{
    if (latest != m_items.end() && latest->first == time)
        return latest->second;
    // The hint makes inserting cheap when the time belongs right after the latest item. If it does
    // not, or the item already exists, try_emplace still finds the right place. An event that goes
    // back in time takes the full search below.
    if (latest != m_items.end() && latest->first < time)
        latest = m_items.try_emplace(std::next(latest), time);
    else
        latest = m_items.try_emplace(time).first;
    return latest->second;
}

void SequenceSpacing::placeEvent(
    const std::shared_ptr<SequenceTrack::Event>& event, int trackIndex, ItemMap::iterator& latest)
{
    // Printed notes and rests go to the main column, grace notes to a column before it, and other
    // symbols with a width to the first preceding column that is free on their staff. Words and
    // events that take no space leave an item but no entry.
    const SequenceTrack::Event::VisualXRange range = event->visualXRange();
    // The key at the start is drawn in the first block's preamble, not in a column.
    if (const KeySignatureSequenceEvent* key = event->asKeySignatureEvent();
        key && event->beginTime() == SongTime(0, 0.0f)) {
        m_initialKeys[trackIndex] = key->fifths();
        return;
    }
    // An event that is not drawn still makes an item at its time, which is spaced like any other.
    Item& item = itemAt(event->beginTime(), latest);

    Vertical* target = nullptr;
    int staff = 0;
    if (const NoteSequenceEvent* note = event->asNoteEvent()) {
        staff = note->visual().staff;
        if (note->visual().grace) {
            const int k = item.graceNoteTargetIndex(trackIndex, staff);
            Trace::debug("grace note target: %d / %d (%s)", k, int(item.preceding.size()),
                event->beginTime().toString().c_str());
            // The index may equal the number of preceding columns, and then a column is added.
            // This comes before the printObject test, so a hidden grace note still makes its
            // column.
            target = &item.ensurePreceding(size_t(k));
        } else {
            target = &item.main;
        }
        if (!note->visual().printObject)
            return;
    } else if (const RestSequenceEvent* rest = event->asRestEvent()) {
        staff = rest->visual().staff;
        if (!rest->visual().printObject)
            return;
        target = &item.main;
    } else if (event->asWordsEvent() || !event->takesSpaceFromStaff()) {
        return;
    } else if (range.left + range.right > 0.001f) {
        staff = event->asLinearVisualEvent() ? event->staff() : 0;
        target = &item.expandPreceding(trackIndex, staff, true);
    } else {
        target = event->asTimeSignatureEvent() ? &item.ensurePreceding(0) : &item.main;
    }

    if (range.right > 5.0f)
        Trace::warning("WIDE !!");
    EventDetails details;
    details.event = event;
    details.eventId = event->id();
    details.trackIndex = trackIndex;
    details.staff = staff;
    details.takesSpace = event->takesSpaceFromStaff();
    target->placeEvent(std::move(details), range);
}

// ---------------------------------------------------------------------------------------------------
// Layout

void SequenceSpacing::calculateLocations(const Params& params, std::shared_ptr<Song> song)
{
    // Clearing comes before the check, so without a song the spacing ends up empty rather than
    // showing the song before.
    clear();
    if (!song) {
        Trace::error("SequenceSpacing::calculateLocations # No song");
        return;
    }
    for (size_t i = 0; i < song->trackCount(); ++i)
        addTrack(song->track(i));
    calculateLocations(params, song->timing());
}

void SequenceSpacing::calculateLocations(const Params& params, std::shared_ptr<SongTimeStructure> timing)
{
    // Tracks added earlier are kept, so this can be called again with other parameters alone.
    // Without a time structure the previous layout and parameters stay as they were.
    if (!timing) {
        Trace::error("SequenceSpacing::calculateLocations # No time structure");
        return;
    }
    m_params = params;
    m_timing = timing;
    // A base of 1 or less gives 0, which deltaSixteenthSpace reads as linear spacing; ln 1 = 0
    // could not be divided by.
    m_logarithmBaseLn = params.logarithmBase > 1.0f ? std::log(params.logarithmBase) : 0.0f;

    layOutItems();
    // Centring needs the spaced positions, and it must come before buildBlocks, which rescales the
    // columns into their final places.
    if (m_params.centerBarlines)
        centerBarlines();
    buildBlocks();
}

// One staff as the collision pass sees it: its clef, and the key steps of the key reached.
struct SequenceSpacing::CollisionStaff
{
    int trackIndex = 0;
    int staff = 0;
    Clef clef = ClefTreble;
    KeySteps steps;
};

// Building the columns afresh, moving colliding notes apart and spacing happen item by item in one
// walk: each depends only on the item itself and the ones before, and a long score is walked once
// while its memory is at hand. Every layout starts from the columns as building left them, so that
// laying out again with the same parameters gives the same positions.
void SequenceSpacing::layOutItems()
{
    std::vector<CollisionStaff> staffs = collisionStaffs();
    OverlappingContext context(m_params);
    SpacingState spacing;
    for (auto& [time, item] : m_items) {
        // The order matters: collisions widen the main column, and spaceItem reads the widened
        // reach.
        resetForRecalculation(item);
        resolveCollisions(item, staffs, context);
        spaceItem(time, item, spacing);
    }
}

std::vector<SequenceSpacing::CollisionStaff> SequenceSpacing::collisionStaffs() const
{
    std::vector<CollisionStaff> staffs;
    for (size_t trackIndex = 0; trackIndex < m_tracks.size(); ++trackIndex) {
        SequenceTrack::MetaData& metaData = m_tracks[trackIndex]->metaData();
        for (int staff = 0; staff < metaData.staffCount(); ++staff) {
            CollisionStaff entry;
            entry.trackIndex = int(trackIndex);
            entry.staff = staff;
            if (const SequenceTrack::MetaData::StaffInfo* info = metaData.ensureStaff(staff))
                entry.clef = info->firstClef();
            // The key at the start counts like every later key.
            entry.steps.calculateStepsFromClefs(initialKey(entry.trackIndex), entry.clef, ClefNone);
            staffs.push_back(entry);
        }
    }
    return staffs;
}

void SequenceSpacing::resetForRecalculation(Item& item) const
{
    item.resetForRecalculation();
    item.main.setLayoutUnit(m_params.unitPixels);
    for (Vertical& vertical : item.preceding)
        vertical.setLayoutUnit(m_params.unitPixels);
}

void SequenceSpacing::resolveCollisions(Item& item, std::vector<CollisionStaff>& staffs, OverlappingContext& context)
{
    for (CollisionStaff& staff : staffs) {
        // The steps stay in the staff's entry, so a change of key holds for the following items
        // until the next change.
        if (const KeySignatureSequenceEvent* key = item.changeOfKey(staff.trackIndex))
            staff.steps.calculateStepsFromClefs(key->fifths(), staff.clef, ClefNone);
        // The flip below goes through the chords of the whole column, whatever their track, and
        // adds to the offsets. Running it for a second staff would shift the same notes twice.
        context.m_steps = &staff.steps;
        // Only the first staff of the first track has its chords' seconds spread.
        if (staff.trackIndex == 0 && staff.staff == 0)
            item.main.flipCollidingChordNotes(context, m_params);
        item.main.expandOverlappingNotes(context, staff.trackIndex, staff.staff);
    }
}

float SequenceSpacing::deltaSixteenthSpace(float sixteenths, float quartersPerMinute) const
{
    // Each doubling of the distance adds the same width: with base 2, 4 sixteenths give ln 8 / ln
    // 2 = 3 times sixteenthPixels, and 8 give 4 times. The logarithm is held at 1 or more, so that
    // short or zero distances keep a minimum width. Tempo plays no part here.
    if (m_logarithmBaseLn != 0.0f) {
        const double logarithm = sixteenths > 0.0f ? std::log(2.0 * sixteenths) : 0.0;
        return float(std::max(1.0, logarithm) / m_logarithmBaseLn * m_params.sixteenthPixels);
    }
    // Fast music is squeezed: at 198 quarters per minute the factor is 1 - 48 / 160 = 0.7, and
    // from 230 on it stays at 0.5.
    float factor = 1.0f;
    if (quartersPerMinute > 150.0f)
        factor = 1.0f - std::min((quartersPerMinute - 150.0f) / 160.0f, 0.5f);
    return sixteenths * m_params.sixteenthPixels * factor;
}

namespace {

// A position the layout can round and narrow to float: one that is not a number stays where the
// item before it was, and a huge one is held far beyond any score.
double placeableSixteenths(double sixteenths, double previous)
{
    constexpr double farthest = 1.0e12;
    // Tested first because comparisons with a NaN are false: the clamp would pass it on to the
    // tempo index, where casting it to an integer is undefined.
    if (std::isnan(sixteenths))
        return previous;
    return std::clamp(sixteenths, -farthest, farthest);
}

} // namespace

// The item lies a musical step right of the one before, or further when the symbols of both need
// more room.
void SequenceSpacing::spaceItem(const SongTime& time, Item& item, SpacingState& state) const
{
    const double unit = m_params.unitPixels;
    const double sixteenths = placeableSixteenths(m_timing->songTimeToSixteenths(time), state.previousSixteenths);
    double precedingWidth = 0.0;
    for (const Vertical& vertical : item.preceding)
        precedingWidth += double(vertical.expansionLeft()) + double(vertical.expansionRight());
    precedingWidth *= unit;
    const double mainLeft = unit * item.main.expansionLeft();
    // The least distance from the previous main column to this one: its right part, all preceding
    // columns and the left part of this main column have to fit in between.
    const double gap = mainLeft + precedingWidth + state.previousRight + 0.01;

    // Clamped before the cast, as a negative double cannot become a size_t; times before the start
    // use the tempo of sixteenth 0.
    const double tempoIndex = std::clamp(std::round(sixteenths), 0.0, double(m_timing->sixteenthCount()));
    const float quartersPerMinute = m_timing->quartersPerMinute(size_t(tempoIndex));
    double step = deltaSixteenthSpace(float(sixteenths - state.previousSixteenths), quartersPerMinute);
    // seenNotes is updated at the end, so the cap of five units still applies to the first item
    // with notes.
    if (m_params.capLeadingSpace && !state.seenNotes)
        step = std::min(step, 5.0 * unit);

    // With unit 10, previousX 100, previousRight 6, one preceding column reaching 1 to each side
    // and a main left of 0.5, gap is 31.01. For a step of 40, start is 120 and the preceding
    // column stands at 130; start then moves on by 22 to 142, and the main column stands at 147.
    double start = state.previousX + std::max(gap, step) - precedingWidth;
    for (Vertical& vertical : item.preceding) {
        vertical.setXPixels(float(start + unit * vertical.expansionLeft()));
        start += 1.1 * unit * (double(vertical.expansionLeft()) + double(vertical.expansionRight()));
    }
    item.main.setXPixels(float(start + mainLeft));
    item.sixteenths = float(sixteenths);

    state.previousSixteenths = sixteenths;
    state.previousX = item.main.xPixels();
    state.previousRight = unit * item.main.expansionRight();
    state.seenNotes = state.seenNotes || item.containsNotes();
}

void SequenceSpacing::centerBarlines()
{
    // Puts a column with a bar line in the middle between its neighbours, so 100 and 140 give 120.
    // Items are visited in order: the left neighbour may have been centred already, while the
    // right one still has its spaced position. The first bar line decides for the whole column.
    const auto centre = [this](Vertical& vertical) {
        for (size_t i = 0; i < vertical.eventCount(); ++i) {
            const EventDetails& entry = vertical.event(i);
            if (entry.kind != EventDetails::Kind::LinearVisual)
                continue;
            SequenceTrack::Event* event = entry.event.get();
            const LinearVisualSequenceEvent* visual = event->asLinearVisualEvent();
            if (!isBarLineOrRepeat(visual->symbol()))
                continue;
            float left = 0.0f;
            float right = 0.0f;
            if (surroundingEventsXAnywhere(event, left, right))
                vertical.setXPixels((left + right) * 0.5f);
            return;
        }
    };
    for (auto& [time, item] : m_items) {
        for (Vertical& vertical : item.preceding)
            centre(vertical);
        centre(item.main);
    }
}

// ---------------------------------------------------------------------------------------------------
// Blocks

void SequenceSpacing::buildBlocks()
{
    m_blocks.clear();
    if (m_items.empty())
        return;
    const int initialFifths = m_initialKeys.isEmpty() ? 0 : m_initialKeys.first();
    int begin = 0;
    int lastBar = 0;
    // blockFifths is the key of the block being gathered, seenFifths the latest key met. A change
    // in the middle of a block shows up only in the preamble of the next one.
    int blockFifths = initialFifths;
    int seenFifths = initialFifths;
    float blockLeft = m_items.begin()->second.firstX();
    bool newBlock = true;
    for (const auto& [time, item] : m_items) {
        if (const KeySignatureSequenceEvent* key = item.changeOfKey(-1)) {
            seenFifths = key->fifths();
            Trace::debug("SequenceSpacing::calculateLocations # keyFifths: %d", seenFifths);
            if (time.bar == begin && std::fabs(time.sixteenth) < 0.1f)
                blockFifths = seenFifths;
        }
        if (time.bar != lastBar) {
            const float x = item.firstX();
            // A block closes at the first item of a bar once the bars before it exceed the width.
            // With blockWidth 800, blockLeft 0 and bars 1 and 2 starting at 500 and 900, it closes
            // at 900 with bars 0 and 1, and addBlock shrinks them to fit.
            if (x - blockLeft > m_params.blockWidth) {
                addBlock(begin, time.bar, blockLeft, x, blockFifths);
                begin = time.bar;
                blockFifths = seenFifths;
                newBlock = true;
            }
            lastBar = time.bar;
        }
        if (newBlock) {
            // addBlock has moved only the bars before this one, so this x still belongs to the
            // unbroken row, like the ones it is compared with.
            blockLeft = item.blockFirstEventX();
            newBlock = false;
        }
    }
    const int barCount = int(m_timing->measureCount());
    // The rest makes the last block, bars without items included. Its right edge is worked out
    // before addBlock moves the columns it depends on.
    if (barCount - begin > 0)
        addBlock(begin, barCount, blockLeft, lastMeasureRightX(), blockFifths);
}

void SequenceSpacing::addBlock(int beginMeasure, int endMeasure, float left, float right, int keyFifths)
{
    if (m_items.empty())
        return;
    const double unit = m_params.unitPixels;
    const float previousRight = m_blocks.empty() ? 0.0f : m_blocks.back().right;
    const double width = std::max(1.0, double(right) - double(left));

    // These events are made only to ask for their widths: each block leaves room for a clef and
    // its key, and the block of bar 0 for the time signature too.
    const double keyWidth = KeySignatureSequenceEvent(keyFifths, 0).visualXRange().width();
    const double clefWidth = LinearVisualSequenceEvent(CharCClef, 0).visualXRange().width();
    double preambleWidth = unit * (keyWidth + clefWidth + preambleMargin());
    std::shared_ptr<TimeSignatureSequenceEvent> timeSignature;
    if (beginMeasure == 0) {
        timeSignature = firstTimeSignature();
        if (timeSignature) {
            const double expand = unit * timeSignature->visualXRange().width();
            preambleWidth += expand;
            Trace::info("SequenceSpacing::addBlock # Time signature expand: %.2f", expand);
        }
    }

    double available = double(m_params.blockWidth) - preambleWidth;
    // The last block may end early and is never stretched; the others are fitted to the full block
    // width.
    if (endMeasure >= int(m_timing->measureCount()))
        available = std::min(width, available);
    // With blockWidth 800, a preamble of 100 and a width of 900 the scale is 700 / 900, so a
    // column 450 right of the left edge ends up 350 after the preamble.
    const double scale = available / width;
    const auto place = [&](Vertical& vertical) {
        // A column left of the block's first event, such as a change of key at the break, has a
        // negative distance here and so lands inside the preamble.
        vertical.setXPixels(float((double(vertical.xPixels()) - left) * scale + previousRight + preambleWidth));
    };
    for (auto it = m_items.lower_bound(SongTime(beginMeasure, 0.0f)); it != m_items.end() && it->first.bar < endMeasure;
         ++it) {
        for (Vertical& vertical : it->second.preceding)
            place(vertical);
        place(it->second.main);
    }

    Block block;
    block.preambleWidth = float(preambleWidth);
    block.left = previousRight;
    block.right = float(previousRight + preambleWidth + available);
    block.beginMeasure = beginMeasure;
    block.endMeasure = endMeasure;
    block.keyFifths = keyFifths;
    block.timeSignature = timeSignature;
    Trace::info("SequenceSpacing::addBlock # index: %d keyFifths: %d beginMeasure: %d endMeasure: %d left: %.2f "
                "right: %.2f",
        int(m_blocks.size()), keyFifths, beginMeasure, endMeasure, previousRight, block.right);
    m_blocks.push_back(block);
}

std::shared_ptr<TimeSignatureSequenceEvent> SequenceSpacing::firstTimeSignature() const
{
    if (m_items.empty())
        return nullptr;
    // Only the first item is searched; a time signature that comes later is not the opening one.
    const Item& first = m_items.begin()->second;
    const auto find = [](const Vertical& vertical) -> std::shared_ptr<TimeSignatureSequenceEvent> {
        for (size_t i = 0; i < vertical.eventCount(); ++i) {
            const EventDetails& entry = vertical.event(i);
            if (entry.kind == EventDetails::Kind::TimeSignature)
                return std::static_pointer_cast<TimeSignatureSequenceEvent>(entry.event);
        }
        return nullptr;
    };
    for (const Vertical& vertical : first.preceding) {
        if (auto signature = find(vertical))
            return signature;
    }
    return find(first.main);
}

// ---------------------------------------------------------------------------------------------------
// Positions of song times

float SequenceSpacing::interpolateSongTimeToX(SongTime time, bool endMargin) const
{
    if (m_items.empty())
        return 0.0f;
    auto at = m_items.lower_bound(time);
    if (at == m_items.end())
        return extrapolateSongTimeAfterEndToX(time, endMargin);
    // lower_bound gives the first item at or after the time, so one step back gives the item
    // before it. A time before the first item stays with the first pair, whose line is extended to
    // the left.
    if (at->first != time && at != m_items.begin())
        --at;
    const auto next = std::next(at);
    if (next == m_items.end())
        return extrapolateSongTimeAfterEndToX(time, endMargin);
    const Item& here = at->second;
    const Item& after = next->second;
    const double span = double(after.sixteenths) - double(here.sixteenths);
    // Two times can lie at one sixteenth (a position past its bar's length, or before a layout).
    if (std::fabs(span) < 1e-6)
        return here.main.xPixels();
    const double sixteenths = m_timing ? m_timing->songTimeToSixteenths(time) : 0.0;
    // With items at sixteenth 8 and x 100 and at sixteenth 12 and x 160, sixteenth 9 gives a =
    // 0.25 and x = 115.
    const double a = (sixteenths - here.sixteenths) / span;
    return float((1.0 - a) * here.main.xPixels() + a * after.main.xPixels());
}

// The length of a bar in sixteenths; past the last bar, the last bar's. 0 without bars.
int SequenceSpacing::barSixteenths(int bar) const
{
    if (!m_timing || m_timing->measureCount() == 0)
        return 0;
    const size_t count = m_timing->measureCount();
    const size_t index = bar < 0 ? 0 : std::min(size_t(bar), count - 1);
    return m_timing->timeSignature(index).sixteenths();
}

float SequenceSpacing::extrapolateSongTimeAfterEndToX(SongTime time, bool endMargin) const
{
    // Needs at least one item, which interpolateSongTimeToX has checked. The distance is linear
    // even in logarithmic spacing: from bar 7, sixteenth 12 to bar 8, sixteenth 4, with 16 to the
    // bar, it is 4 - 12 + 16 = 8.
    const auto& [lastTime, last] = *m_items.rbegin();
    const double barLength = barSixteenths(lastTime.bar);
    const double distance = (double(time.sixteenth) - lastTime.sixteenth) + barLength * (time.bar - lastTime.bar);
    double extra = distance * m_params.sixteenthPixels;
    // With the margin, the end lies at least six sixteenths and at least two units after the last
    // main column, even when that column is close to the end of the bar.
    if (endMargin)
        extra = std::max(2.0 * m_params.unitPixels, std::max(6.0, distance) * m_params.sixteenthPixels);
    return float(last.main.xPixels() + extra);
}

float SequenceSpacing::lastMeasureRightX() const
{
    if (!m_timing || m_timing->measureCount() == 0) {
        Trace::error("SequenceSpacing::lastMeasureRightX # Empty timing info");
        return 0.0f;
    }
    const int lastBar = int(m_timing->measureCount()) - 1;
    return interpolateSongTimeToX(SongTime(lastBar, float(barSixteenths(lastBar))), true);
}

bool SequenceSpacing::surroundingEventsXAnywhere(const SequenceTrack::Event* event, float& left, float& right) const
{
    const auto at = event ? m_items.find(event->beginTime()) : m_items.end();
    if (at == m_items.end()) {
        Trace::error("SequenceSpacing::surroundingEventsXAnywhere # Invalid beginTime");
        left = right = 0.0f;
        return false;
    }
    const Item& item = at->second;
    // k is the index of the event's preceding column; -1 stands for the main column, and also for
    // an event found in no preceding column.
    const int k = item.inWhichPrecedingVertical(event);
    const Vertical& vertical = k >= 0 ? item.preceding[size_t(k)] : item.main;
    // Both start as the column's own x, and left stays so for the leftmost column of the first
    // item, which has nothing before it.
    left = right = vertical.xPixels();

    // Neighbours are columns, not items. With two preceding columns, column 1 lies between column
    // 0 and the main column, and the main column between column 1 and the first column of the next
    // item, or the right end of the last bar.
    const auto next = std::next(at);
    if (k >= 0)
        right = size_t(k) + 1 < item.preceding.size() ? item.preceding[size_t(k) + 1].xPixels() : item.main.xPixels();
    else
        right = next != m_items.end() ? next->second.firstX() : lastMeasureRightX();

    const bool first = at == m_items.begin();
    if (k > 0)
        left = item.preceding[size_t(k) - 1].xPixels();
    else if (k < 0 && !item.preceding.empty())
        left = item.preceding.back().xPixels();
    else if (!first)
        left = std::prev(at)->second.main.xPixels();
    return true;
}

} // namespace Scorebase

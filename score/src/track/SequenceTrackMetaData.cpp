/*
 * Keeps what a track knows about itself apart from its events: names, instrument, and for each
 * staff a line count and a map of clefs by time. Setters create missing staffs on demand, while
 * getters answer a bad staff number with a default. A clef holds from its time until the next one
 * on the same staff, so lookups search backwards from the time asked for. The byte form stores
 * staffs first, then the two names and the synthesizer instrument, and reading checks counts and
 * times before using them.
 */
#include "StreamText.h"

#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/TrackMetaDOMNodes.h>

#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/StreamTraces.h>
#include <Wirepack/WriteStream.h>

#include <cmath>

namespace Scorebase {

using Basalt::Trace;

namespace {

// Used for writing and reading alike, so that both sides agree on the longest name.
constexpr int maxNameBytes = 100000;

} // namespace

// ---------------------------------------------------------------------------------------------------
// ClefItem and StaffInfo

SequenceTrack::MetaData::ClefItem::ClefItem(Clef clef, int line)
    : clef(clef)
    , line(line)
{ }

SequenceTrack::MetaData::ClefItem SequenceTrack::MetaData::ClefItem::defaultGClef()
{
    return ClefItem(ClefTreble, 3);
}

Clef SequenceTrack::MetaData::StaffInfo::clef(const SongTime& time) const
{
    if (clefs.isEmpty()) {
        Trace::error("SequenceTrack::MetaData::StaffInfo::clef # no clefs");
        return ClefNone;
    }
    // upperBound finds the first clef after the time, so the one before it is in force. With clefs
    // at bars 0 and 4, bar 4 and bar 9 both give the second. A time before the first clef gets
    // that first clef, as there is nothing to step back to.
    auto it = clefs.upperBound(time);
    if (it != clefs.cbegin())
        --it;
    return it->clef;
}

Clef SequenceTrack::MetaData::StaffInfo::firstClef() const
{
    // Falls back to treble without a trace, whereas clef() reports an empty map and returns
    // ClefNone.
    return clefs.isEmpty() ? ClefTreble : clefs.first().clef;
}

namespace {

// The times StaffInfo::read takes: the song's bars from the first to maxBar, at a finite position.
bool isClefTimeStorable(const SongTime& time)
{
    return time.bar >= 0 && time.bar <= SongTime::maxBar && time.sixteenth >= 0.0f && std::isfinite(time.sixteenth);
}

} // namespace

void SequenceTrack::MetaData::StaffInfo::write(Wirepack::WriteStream& stream) const
{
    // A clef the reader refuses would make the whole track unreadable, so it is left out.
    int32_t storable = 0;
    // Counted in a pass of its own because the count is written ahead of the entries. Both passes
    // must use the same test: with three clefs, one of them at bar -1, the count is 2 and two
    // entries follow.
    for (auto it = clefs.cbegin(); it != clefs.cend(); ++it) {
        if (isClefTimeStorable(it.key()))
            ++storable;
        else
            Trace::warning("SequenceTrack::MetaData::StaffInfo::write # Left out the clef at %s: its time cannot be "
                           "read back",
                it.key().toString().c_str());
    }
    stream.write<int32_t>(lineCount);
    stream.write<int32_t>(storable);
    for (auto it = clefs.cbegin(); it != clefs.cend(); ++it) {
        if (!isClefTimeStorable(it.key()))
            continue;
        it.key().write(stream);
        stream.write<uint16_t>(it->clef);
        stream.write<int32_t>(it->line);
    }
}

// A count cut off by the end of the stream ends the staff without clefs; an entry cut off fails. An
// entry's time must be one of the song's, from its first bar to maxBar at a finite position: a clef
// taken at any other time would change the clef of notes it was never written for, and a position
// that is not a number would break the order of the map.
bool SequenceTrack::MetaData::StaffInfo::read(Wirepack::ReadStream& stream)
{
    // Filled separately and moved into place at the end, so a failed read leaves this staff
    // unchanged.
    StaffInfo staff;
    staff.lineCount = stream.read<int32_t>();
    bool ok = false;
    const int32_t count = stream.read<int32_t>(&ok);
    // A negative count gives no clefs. A count larger than the data ends with the stream: if 5 are
    // announced and the stream stops right after the second entry, the staff is accepted with 2.
    for (int32_t i = 0; ok && i < count && !stream.atEnd(); ++i) {
        SongTime time;
        const bool timeOk = time.read(stream);
        bool clefOk = false;
        bool lineOk = false;
        const auto clef = Clef(stream.read<uint16_t>(&clefOk));
        const int32_t line = stream.read<int32_t>(&lineOk);
        if (!clefOk || !lineOk)
            return false;
        if (!timeOk || !std::isfinite(time.sixteenth)) {
            Trace::error("SequenceTrack::MetaData::StaffInfo::read # Clef time %s is not a time of the song",
                time.toString().c_str());
            return false;
        }
        staff.clefs.insert(time, ClefItem(clef, line));
    }
    *this = std::move(staff);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// MetaData

SequenceTrack::MetaData::MetaData() = default;

SequenceTrack::MetaData::MetaData(const MetaData& other)
{
    *this = other;
}

SequenceTrack::MetaData& SequenceTrack::MetaData::operator=(const MetaData& other)
{
    if (this == &other)
        return *this;
    m_staffs = other.m_staffs;
    m_name = other.m_name;
    m_abbreviation = other.m_abbreviation;
    m_instrumentId = other.m_instrumentId;
    m_synthInstrumentId = other.m_synthInstrumentId;
    m_enableSupportLines = other.m_enableSupportLines;
    // Copying the shared pointer itself would leave both objects editing one TrackMetaDOMNodes, so
    // the copy gets its own.
    m_domNodes = other.m_domNodes ? std::make_shared<TrackMetaDOMNodes>(*other.m_domNodes) : nullptr;
    return *this;
}

SequenceTrack::MetaData::~MetaData() = default;

// Compares the same four members that write stores. m_instrumentId, the support line setting and
// the document nodes can differ between equal objects.
bool SequenceTrack::MetaData::operator==(const MetaData& other) const
{
    return m_name == other.m_name && m_abbreviation == other.m_abbreviation
        && m_synthInstrumentId == other.m_synthInstrumentId && m_staffs == other.m_staffs;
}

// Without updateDocument just the flag changes, and no document nodes are created.
void SequenceTrack::MetaData::setEnableSupportLines(bool enable, bool updateDocument)
{
    m_enableSupportLines = enable;
    if (!updateDocument)
        return;
    if (enable)
        domNodes().unhideSupportLines();
    else
        domNodes().hideSupportLines();
}

TrackMetaDOMNodes& SequenceTrack::MetaData::domNodes()
{
    if (!m_domNodes)
        m_domNodes = std::make_shared<TrackMetaDOMNodes>();
    return *m_domNodes;
}

int SequenceTrack::MetaData::staffCount() const
{
    return int(m_staffs.size());
}

bool SequenceTrack::MetaData::isStaffInRange(int staff, const char* function)
{
    if (staff >= 0 && staff < maxStaffCount)
        return true;
    Trace::error("SequenceTrack::MetaData::%s # Staff %d is not in 0..%d", function, staff, maxStaffCount - 1);
    return false;
}

// Grows the list up to the staff asked for: with one staff present, ensureStaff(3) leaves four,
// the new ones with default values. The range check keeps a wild number from allocating a huge
// list. The pointer goes stale when staffs are next added or erased.
SequenceTrack::MetaData::StaffInfo* SequenceTrack::MetaData::ensureStaff(int staff)
{
    if (!isStaffInRange(staff, "ensureStaff"))
        return nullptr;
    if (m_staffs.size() <= size_t(staff))
        m_staffs.resize(size_t(staff) + 1);
    return &m_staffs[size_t(staff)];
}

void SequenceTrack::MetaData::eraseStaff(size_t staff)
{
    if (staff >= m_staffs.size()) {
        Trace::error("SequenceTrack::MetaData::eraseStaff # Staff %zu of %zu", staff, m_staffs.size());
        return;
    }
    // Later staffs move down by one, so numbers held elsewhere for them no longer fit.
    m_staffs.erase(m_staffs.begin() + std::ptrdiff_t(staff));
}

int SequenceTrack::MetaData::staffLineCount(int staff) const
{
    if (staff < 0 || staff >= staffCount()) {
        Trace::error("SequenceTrack::MetaData::staffLineCount # Staff %d of %d", staff, staffCount());
        return StaffInfo().lineCount;
    }
    return m_staffs[size_t(staff)].lineCount;
}

void SequenceTrack::MetaData::setStaffLineCount(int staff, int lines)
{
    if (StaffInfo* info = ensureStaff(staff))
        info->lineCount = lines;
}

void SequenceTrack::MetaData::addClef(int staff, const SongTime& time, Clef clef, int line)
{
    // The map is ordered by time, and a position that is not a number has no place in that order.
    // The bar is not checked here: a clef at bar -1 is accepted, but write leaves it out.
    if (!std::isfinite(time.sixteenth)) {
        Trace::error("SequenceTrack::MetaData::addClef # Clef time is not a number");
        return;
    }
    // insert replaces an entry with the same time, so the last clef added there wins.
    if (StaffInfo* info = ensureStaff(staff))
        info->clefs.insert(time, ClefItem(clef, line));
}

Clef SequenceTrack::MetaData::clef(const SongTime& time, int staff) const
{
    if (staff < 0 || staff >= staffCount()) {
        Trace::debug("SequenceTrack::MetaData::clef # staff %d exceeds size %d", staff, staffCount());
        return ClefTreble;
    }
    return m_staffs[size_t(staff)].clef(time);
}

void SequenceTrack::MetaData::ensureClefs()
{
    if (m_staffs.empty())
        return;
    const SongTime songStart;
    // operator[] adds a default item if the staff has no clef at the start, so the entry exists
    // from here on and the test below decides whether it needs a real clef.
    ClefItem& first = m_staffs.front().clefs[songStart];
    if (first.clef == ClefNone) {
        Trace::warning("SequenceTrack::MetaData::ensureClefs # Using placebo clef for staff 1");
        first = ClefItem::defaultGClef();
    }
    const ClefItem initial = first;
    for (size_t staff = 1; staff < m_staffs.size(); ++staff) {
        QMap<SongTime, ClefItem>& clefs = m_staffs[staff].clefs;
        // An entry at the start is enough to leave the staff alone. One whose first clef comes at
        // bar 4 gets the first staff's clef for the bars before it and keeps its own from bar 4
        // on.
        if (clefs.contains(songStart))
            continue;
        Trace::warning("SequenceTrack::MetaData::ensureClefs # Recycling clef %d for staff %d which has %d clefs",
            int(initial.clef), int(staff), int(clefs.size()));
        if (!clefs.isEmpty()) {
            Trace::warning("SequenceTrack::MetaData::ensureClefs # Old clef at %s, recyling initial clef",
                clefs.firstKey().toString().c_str());
        }
        clefs.insert(songStart, initial);
    }
}

bool SequenceTrack::MetaData::keepOnlyStaff(int staff)
{
    if (staff < 0 || staff >= staffCount()) {
        Trace::error("SequenceTrack::MetaData::keepOnlyStaff # Staff %d of %d", staff, staffCount());
        return false;
    }
    StaffInfo kept = m_staffs[size_t(staff)];
    // The staff kept becomes number 0, whatever its number was before.
    m_staffs = {kept};
    return true;
}

void SequenceTrack::MetaData::write(Wirepack::WriteStream& stream) const
{
    stream.writeVector(m_staffs);
    writeBoundedString(stream, m_name, maxNameBytes, "SequenceTrack::MetaData::write");
    writeBoundedString(stream, m_abbreviation, maxNameBytes, "SequenceTrack::MetaData::write");
    stream.writeStrId(m_synthInstrumentId);
}

bool SequenceTrack::MetaData::read(Wirepack::ReadStream& stream)
{
    bool ok = false;
    // The cast turns a negative count into a huge one, -1 into 4294967295, so the upper limits
    // below refuse it as well.
    const auto count = uint32_t(stream.read<int32_t>(&ok));
    if (!ok)
        return false;
    const unsigned int room = stream.maxItemsLeft(0);
    if (count > room) {
        Wirepack::tooManyItems("ReadStream::readVector", count, room);
        return false;
    }
    // Tested before resize, so that the count cannot make the list larger than ensureStaff would
    // allow.
    if (count > uint32_t(maxStaffCount)) {
        Trace::error("SequenceTrack::MetaData::read # %u staffs, at most %d", count, maxStaffCount);
        return false;
    }
    m_staffs.resize(count);
    for (StaffInfo& staff : m_staffs) {
        if (!staff.read(stream))
            return false;
    }
    return stream.readString(m_name, maxNameBytes) && stream.readString(m_abbreviation, maxNameBytes)
        && stream.readStrId(m_synthInstrumentId);
}

} // namespace Scorebase

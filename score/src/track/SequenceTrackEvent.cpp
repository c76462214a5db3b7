/*
 * Supplies the default behaviour of a track event and its byte form. A plain event has no staff,
 * answers the typed accessors with null and does nothing when played; concrete classes override
 * what applies to them. When reading, create looks at the type code, builds an empty object of the
 * matching class and lets that object read its own record. writeCore and readCore handle the part
 * shared by the event classes and have to agree on the order of its items.
 */
#include "EventBarBounds.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/HorizontalVisualSequenceEvent.h>
#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/VolumeSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Scorebase {

using Basalt::Trace;

// ---------------------------------------------------------------------------------------------------
// VisualXRange

SequenceTrack::Event::VisualXRange::VisualXRange(float left, float right)
    : left(left)
    , right(right)
{ }

SequenceTrack::Event::VisualXRange SequenceTrack::Event::VisualXRange::operator*(float factor) const
{
    return VisualXRange(left * factor, right * factor);
}

// left and right are both distances outward from a common origin, so growing to the left means a
// larger left: 3 expanded by 5 becomes 5, expanded by 2 it stays 3. A value that is not a number
// fails the comparison and changes nothing.
void SequenceTrack::Event::VisualXRange::expandLeft(float x)
{
    if (x > left)
        left = x;
}

void SequenceTrack::Event::VisualXRange::expandRight(float x)
{
    if (x > right)
        right = x;
}

// The two distances lie on opposite sides of the origin and therefore add up: left 5 and right 4
// give 9.
float SequenceTrack::Event::VisualXRange::width() const
{
    return left + right;
}

// ---------------------------------------------------------------------------------------------------
// Event

SequenceTrack::Event::Event() = default;

SequenceTrack::Event::Event(const SongTime& begin)
    : m_begin(begin)
{ }

SequenceTrack::Event::Event(const Event& other)
{
    *this = other;
}

SequenceTrack::Event& SequenceTrack::Event::operator=(const Event& other)
{
    if (this == &other)
        return *this;
    m_begin = other.m_begin;
    m_durationSixteenths = other.m_durationSixteenths;
    m_id = other.m_id;
    if (other.m_domNodes)
        m_domNodes = std::make_unique<EventDOMNodes>(*other.m_domNodes);
    return *this;
}

SequenceTrack::Event::~Event() = default;

// Empty rather than pure virtual, so that events without sound need not override the three
// playback steps.
void SequenceTrack::Event::start(SequenceTrack&, SongTimeStructure&, Toneforge::SynthesizerBase&) { }

void SequenceTrack::Event::update(SequenceTrack&, SongTimeStructure&, Toneforge::SynthesizerBase&) { }

void SequenceTrack::Event::finish(SequenceTrack&, SongTimeStructure&, Toneforge::SynthesizerBase&) { }

// This accessor and those after it stand in for a dynamic cast: a class returns itself from its
// own one and inherits null for the others. Callers test the result, as the track editing code
// does to pick out notes, clefs or words.
NoteSequenceEvent* SequenceTrack::Event::asNoteEvent()
{
    return nullptr;
}

HorizontalVisualSequenceEvent* SequenceTrack::Event::asHorizontalVisualEvent()
{
    return nullptr;
}

LinearVisualSequenceEvent* SequenceTrack::Event::asLinearVisualEvent()
{
    return nullptr;
}

RestSequenceEvent* SequenceTrack::Event::asRestEvent()
{
    return nullptr;
}

TimeSignatureSequenceEvent* SequenceTrack::Event::asTimeSignatureEvent()
{
    return nullptr;
}

KeySignatureSequenceEvent* SequenceTrack::Event::asKeySignatureEvent()
{
    return nullptr;
}

TempoSequenceEvent* SequenceTrack::Event::asTempoEvent()
{
    return nullptr;
}

VolumeSequenceEvent* SequenceTrack::Event::asVolumeEvent()
{
    return nullptr;
}

WordsSequenceEvent* SequenceTrack::Event::asWordsEvent()
{
    return nullptr;
}

const NoteVisual* SequenceTrack::Event::noteVisual() const
{
    return nullptr;
}

bool SequenceTrack::Event::takesSpaceFromStaff() const
{
    return true;
}

// -1 stands for no staff. equalsCore compares this value too, so two events without a staff agree
// on it.
int SequenceTrack::Event::staff() const
{
    return -1;
}

void SequenceTrack::Event::setStaff(int)
{
    Trace::error("SequenceTrack::Event::setStaff # This object does not have a staff (class %s)",
        Basalt::typeName(*this).constData());
}

// The nodes are created on first use, so merely asking for them gives the event an EventDOMNodes
// object.
EventDOMNodes& SequenceTrack::Event::domNodes()
{
    if (!m_domNodes)
        m_domNodes = std::make_unique<EventDOMNodes>();
    return *m_domNodes;
}

// A mismatch is traced as a warning, so this suits checks that expect equality; as an ordinary
// search test it would fill the log.
bool SequenceTrack::Event::operator==(const Event& other) const
{
    if (isIdentical(other))
        return true;
    Trace::warning("SequenceTrack::Event::operator == # Failed for %s - %s", Basalt::typeName(*this).constData(),
        Basalt::typeName(other).constData());
    return false;
}

// Compares bar, position and duration exactly, without tolerance for rounding. The id counts as
// well, so two events alike in everything else still differ if their ids do. Document nodes are
// left out.
bool SequenceTrack::Event::equalsCore(const Event& other) const
{
    return m_begin.bar == other.m_begin.bar && m_begin.sixteenth == other.m_begin.sixteenth
        && m_durationSixteenths == other.m_durationSixteenths && m_id == other.m_id && staff() == other.staff();
}

// ---------------------------------------------------------------------------------------------------
// Byte form

void SequenceTrack::Event::writeCore(Wirepack::WriteStream& stream) const
{
    // The type code goes first because create needs it to choose the class before anything else
    // can be read.
    stream.write<uint32_t>(type());
    m_begin.write(stream);
    stream.write<float>(m_durationSixteenths);
    stream.write<uint64_t>(m_id.value());
}

// The core must be all there: a time cut off would read as 0 and place the event at the start of
// its bar or of the song, which a payload that asks for nothing more would not notice. Items
// missing from the payload are the payload readers' to test.
bool SequenceTrack::Event::readCore(Wirepack::ReadStream& stream)
{
    // Reads the code a second time, after create has rewound the stream, and so also catches a
    // record read into an object of the wrong class.
    const auto code = stream.read<uint32_t>();
    if (code != type()) {
        Trace::error("SequenceTrack::Event::readCore # (%s) Invalid type %x - expected %x",
            Basalt::typeName(*this).constData(), code, type());
        return false;
    }
    SongTime begin;
    // The time's own read refuses bars below 0, which events may lie at: its bounds are checked
    // below instead.
    (void)begin.read(stream);
    bool durationOk = false;
    bool idOk = false;
    const float duration = stream.read<float>(&durationOk);
    const auto id = stream.read<uint64_t>(&idOk);
    // The items behind a time cut off are missing too.
    if (!durationOk || !idOk) {
        Trace::error("SequenceTrack::Event::readCore # (%s) The record ends within its time, duration or identifier",
            Basalt::typeName(*this).constData());
        return false;
    }
    if (!isEventBarInBounds(begin.bar)) {
        const char* where = begin.bar > 0 ? "beyond the last bar" : "below bar";
        Trace::error("SequenceTrack::Event::readCore # (%s) Bar %d is %s %d", Basalt::typeName(*this).constData(),
            begin.bar, where, begin.bar > 0 ? SongTime::maxBar : -SongTime::maxBar);
        return false;
    }
    if (!isEventPositionInBounds(begin.sixteenth)) {
        Trace::error("SequenceTrack::Event::readCore # (%s) Sixteenth %g is not a number from 0 to %g",
            Basalt::typeName(*this).constData(), double(begin.sixteenth), double(maxEventSixteenth));
        return false;
    }
    if (!isEventDurationInBounds(duration)) {
        Trace::error("SequenceTrack::Event::readCore # (%s) Duration %g is not a number of sixteenths from 0 to %g",
            Basalt::typeName(*this).constData(), double(duration), double(maxEventDurationSixteenths));
        return false;
    }
    // Assigned only after every check has passed, so a refused record leaves time, duration and id
    // as they were.
    m_begin = begin;
    m_durationSixteenths = duration;
    m_id = EventId(id);
    return true;
}

namespace {

std::shared_ptr<SequenceTrack::Event> makeEvent(uint32_t code)
{
    using Event = SequenceTrack::Event;
    switch (code) {
    case Event::TypeNote:
        return std::make_shared<NoteSequenceEvent>();
    case Event::TypeRest:
        return std::make_shared<RestSequenceEvent>();
    case Event::TypeTempo:
        return std::make_shared<TempoSequenceEvent>();
    case Event::TypeTimeSignature:
        // The 4/4 is just a starting value to construct the object with; create calls read on it
        // before handing it out.
        return std::make_shared<TimeSignatureSequenceEvent>(TimeSignature(4, 4));
    case Event::TypeKeySignature:
        return std::make_shared<KeySignatureSequenceEvent>();
    case Event::TypeVolume:
        return std::make_shared<VolumeSequenceEvent>();
    case Event::TypeWords:
        return std::make_shared<WordsSequenceEvent>();
    case Event::TypeHorizontalVisual:
        return std::make_shared<HorizontalVisualSequenceEvent>();
    case Event::TypeLinearVisual:
        return std::make_shared<LinearVisualSequenceEvent>();
    default:
        return nullptr;
    }
}

} // namespace

// Returns null both for an unknown type code and for a record its class cannot read. After a
// failed read the stream is not set back to the start of the record, so a caller cannot simply try
// again from there.
std::shared_ptr<SequenceTrack::Event> SequenceTrack::Event::create(Wirepack::ReadStream& stream)
{
    const int position = stream.pos();
    bool ok = false;
    const auto code = stream.read<uint32_t>(&ok);
    // Goes back to the start of the record, because readCore expects to find the type code there.
    stream.setPos(position);
    std::shared_ptr<Event> event = makeEvent(code);
    if (!event) {
        Trace::error("SequenceTrack::Event::create # Could not create event of type %x", code);
        return nullptr;
    }
    if (!event->read(stream)) {
        Trace::error(
            "SequenceTrack::Event::create # Could not read event of type %s", Basalt::typeName(*event).constData());
        return nullptr;
    }
    return event;
}

} // namespace Scorebase

// The byte form of a track: "SeTr", the version, channel, identifier counter, metadata, the events
// each behind an "Evnt" tag, and "END".

#include "EventBarBounds.h"
#include "SequenceTrack_p.h"

#include <Scorebase/TempoSequenceEvent.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <cmath>

namespace Scorebase {

using Basalt::Trace;

namespace {

constexpr uint32_t trackMagic = 0x72546553; // "SeTr"
constexpr uint32_t eventTag = 0x746E7645; // "Evnt"
constexpr uint32_t endMarker = 0x00444E45; // "END"
constexpr int32_t writtenVersion = 3;
constexpr int32_t oldestVersion = 1;

// The reader of the time structure's sections refuses what could not be played: an unknown unit or
// type, a time before the song or beyond its last bar, and a constant tempo that is not a positive
// number.
bool sectionReadsBack(const SongTimeStructure::SectionTempo& section)
{
    const SongTime& time = section.time;
    if (time.bar < 0 || time.bar > SongTime::maxBar || !(time.sixteenth >= 0.0f) || !std::isfinite(time.sixteenth))
        return false;
    if (!section.isGood() || section.type > SongTimeStructure::TempoRitardando)
        return false;
    if (section.type == SongTimeStructure::TempoConstant && !section.resumesTempo)
        return std::isfinite(section.value) && section.value > 0.0f;
    return true;
}

// Keeps the enclosing format's version for what follows the record.
template <class Stream>
class ApplicationVersionScope
{
public:
    ApplicationVersionScope(Stream& stream, int version)
        : m_stream(stream)
        , m_previous(stream.applicationDataVersion())
    {
        stream.setApplicationDataVersion(version);
    }
    ~ApplicationVersionScope() { m_stream.setApplicationDataVersion(m_previous); }

private:
    Stream& m_stream;
    int m_previous;
};

} // namespace

void SequenceTrack::write(Wirepack::WriteStream& stream) const
{
    d->write(stream);
}

void SequenceTrack::D::write(Wirepack::WriteStream& stream) const
{
    stream.write<uint32_t>(trackMagic);
    stream.write<int32_t>(writtenVersion);
    const ApplicationVersionScope version(stream, writtenVersion);
    stream.write<int32_t>(channel);
    stream.write<int32_t>(int32_t(uint32_t(idCounter)));
    metaData.write(stream);
    const bool tracing = Trace::isDebugOutputEnabled();
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& event = *events[i];
        // An event the reader refuses would make the whole track unreadable.
        if (!isEventBarInBounds(event.beginTime().bar)) {
            Trace::warning("SequenceTrack::D::write # Left out event %zu at %s: its bar cannot be read back", i,
                event.beginTime().toString().c_str());
            continue;
        }
        if (!isEventPositionInBounds(event.beginTime().sixteenth)
            || !isEventDurationInBounds(event.durationSixteenths())) {
            Trace::warning("SequenceTrack::D::write # Left out event %zu at %s: its position or duration of %g "
                           "cannot be read back",
                i, event.beginTime().toString().c_str(), double(event.durationSixteenths()));
            continue;
        }
        const auto* tempo = dynamic_cast<const TempoSequenceEvent*>(&event);
        if (tempo && !sectionReadsBack(tempo->tempo())) {
            Trace::warning("SequenceTrack::D::write # Left out tempo event %zu at %s: its tempo cannot be read back", i,
                event.beginTime().toString().c_str());
            continue;
        }
        stream.write<uint32_t>(eventTag);
        event.write(stream);
        if (tracing) {
            Trace::debug("SequenceTrack::D::write # wrote event %d: %s -> %d", int(i),
                Basalt::typeName(event).constData(), stream.pos());
        }
    }
    stream.write<uint32_t>(endMarker);
}

bool SequenceTrack::read(Wirepack::ReadStream& stream)
{
    clear();
    return d->read(stream);
}

bool SequenceTrack::D::read(Wirepack::ReadStream& stream)
{
    bool ok = false;
    const auto magic = stream.read<uint32_t>(&ok);
    if (!ok || magic != trackMagic) {
        Trace::error("SequenceTrack::D::read # Invalid magic header %x", magic);
        return false;
    }
    const auto version = stream.read<int32_t>(&ok);
    if (!ok || version < oldestVersion || version > writtenVersion) {
        Trace::error("SequenceTrack::D::read # Invalid version %d", version);
        return false;
    }
    const ApplicationVersionScope versionScope(stream, version);
    channel = stream.read<int32_t>();
    const int32_t storedCounter = stream.read<int32_t>();
    if (!metaData.read(stream)) {
        Trace::error("SequenceTrack::D::read # Invalid metadata");
        return false;
    }
    const bool tracing = Trace::isDebugOutputEnabled();
    for (int index = 0;; ++index) {
        const auto tag = stream.read<uint32_t>(&ok);
        if (tag != eventTag) {
            // The stored counter holds only the low 32 bits: the events read may lie above it.
            idCounter = std::max(idCounter, uint64_t(uint32_t(storedCounter)));
            if (ok && tag == endMarker)
                return true;
            Trace::error("SequenceTrack::D::read # Unexpected end header %x", tag);
            return false;
        }
        std::shared_ptr<Event> event = Event::create(stream);
        if (!event) {
            Trace::error("SequenceTrack::D::read # Invalid event");
            return false;
        }
        if (tracing) {
            Trace::debug("SequenceTrack::D::read # Read event %d: %s -> %d", index,
                Basalt::typeName(*event).constData(), stream.pos());
        }
        addSequenceEvent(std::move(event));
    }
}

} // namespace Scorebase

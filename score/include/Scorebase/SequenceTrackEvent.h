#pragma once

#include <Scorebase/EventId.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>

#include <cstdint>
#include <memory>

namespace Toneforge {
class SynthesizerBase;
}

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

class EventDOMNodes;
class HorizontalVisualSequenceEvent;
class KeySignatureSequenceEvent;
class LinearVisualSequenceEvent;
class NoteSequenceEvent;
class RestSequenceEvent;
class SongTimeStructure;
class TempoSequenceEvent;
class TimeSignatureSequenceEvent;
class VolumeSequenceEvent;
class WordsSequenceEvent;
struct NoteVisual;

// What a track holds: a note, a rest, a tempo mark, a time or key signature, a dynamic, a text, a
// wedge, or a bar line, repeat sign or clef. Every event has a begin time, a duration, an identifier
// and, when it was read from a MusicXML document, the document nodes it came from.
//
// A caller tells the class of an event by trying the as...Event functions.
class SCOREBASE_EXPORT SequenceTrack::Event
{
public:
    // The room an event needs left and right of its position, in layout units.
    struct SCOREBASE_EXPORT VisualXRange
    {
        VisualXRange() = default;
        VisualXRange(float left, float right);

        VisualXRange operator*(float factor) const;
        void expandLeft(float x);
        void expandRight(float x);
        float width() const;

        float left = 0.0f;
        float right = 0.0f;
    };

    // The four characters of each class's code stand in this order in a stream.
    enum TypeCode : uint32_t {
        TypeNote = 0x65536F4E, // "NoSe"
        TypeRest = 0x74736552, // "Rest"
        TypeTempo = 0x706D6554, // "Temp"
        TypeTimeSignature = 0x69536954, // "TiSi"
        TypeKeySignature = 0x654B6843, // "ChKe"
        TypeVolume = 0x756C6F56, // "Volu"
        TypeWords = 0x64726F57, // "Word"
        TypeHorizontalVisual = 0x69566F48, // "HoVi"
        TypeLinearVisual = 0x6956694C, // "LiVi"
    };

    Event();
    explicit Event(const SongTime& begin);
    Event(const Event& other);
    // Begin, duration and identifier; the document nodes only when the other event has some (the
    // copy then refers to the same nodes).
    Event& operator=(const Event& other);
    virtual ~Event();

    // Playback: start when the track reaches the begin, update while the event is active, finish
    // when the track retires it or stops. Only notes act on them.
    virtual void start(SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer);
    virtual void update(SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer);
    virtual void finish(SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer);

    virtual NoteSequenceEvent* asNoteEvent();
    virtual HorizontalVisualSequenceEvent* asHorizontalVisualEvent();
    virtual LinearVisualSequenceEvent* asLinearVisualEvent();
    virtual RestSequenceEvent* asRestEvent();
    virtual TimeSignatureSequenceEvent* asTimeSignatureEvent();
    virtual KeySignatureSequenceEvent* asKeySignatureEvent();
    virtual TempoSequenceEvent* asTempoEvent();
    virtual VolumeSequenceEvent* asVolumeEvent();
    virtual WordsSequenceEvent* asWordsEvent();

    // A copy of the same class, document nodes and identifier included.
    virtual std::shared_ptr<Event> clone() const = 0;
    // Of notes and rests; null for the others.
    virtual const NoteVisual* noteVisual() const;

    // The core (type code, begin, duration, identifier), then the class's payload.
    virtual void write(Wirepack::WriteStream& stream) const = 0;
    // False when the core or the payload does not read (the core's faults are traced); a caller
    // drops the event then.
    [[nodiscard]] virtual bool read(Wirepack::ReadStream& stream) = 0;
    virtual unsigned int type() const = 0;
    // Same class and the same values where the class says they count.
    virtual bool isIdentical(const Event& other) const = 0;
    virtual VisualXRange visualXRange() const = 0;
    virtual bool takesSpaceFromStaff() const;
    // -1 for the classes without a staff; setting one of theirs is traced and changes nothing.
    virtual int staff() const;
    virtual void setStaff(int staff);

    const SongTime& beginTime() const { return m_begin; }
    void setBeginTime(const SongTime& begin) { m_begin = begin; }
    float durationSixteenths() const { return m_durationSixteenths; }
    void setDurationSixteenths(float duration) { m_durationSixteenths = duration; }
    const EventId& id() const { return m_id; }
    void setId(EventId id) { m_id = id; }
    bool hasId() const { return m_id.isValid(); }
    void clearId() { m_id = EventId(); }

    // Made empty (null root) on first request.
    EventDOMNodes& domNodes();
    // Null when the event has none.
    EventDOMNodes* domNodesPtr() const { return m_domNodes.get(); }

    // isIdentical, with a warning naming both classes when it is false.
    bool operator==(const Event& other) const;

    // Reads one event of any class: the class is picked by the type code ahead. Empty, with a
    // trace, for an unknown code or a record that does not read.
    [[nodiscard]] static std::shared_ptr<Event> create(Wirepack::ReadStream& stream);

protected:
    // Begin, duration, identifier and staff.
    bool equalsCore(const Event& other) const;
    void writeCore(Wirepack::WriteStream& stream) const;
    // False, with a trace and the core unchanged, when the type code is not this class's, the core is
    // cut off, or its bar, position or duration lies beyond what an event may hold.
    [[nodiscard]] bool readCore(Wirepack::ReadStream& stream);

private:
    SongTime m_begin;
    float m_durationSixteenths = 1.0f;
    EventId m_id;
    std::unique_ptr<EventDOMNodes> m_domNodes;
};

} // namespace Scorebase

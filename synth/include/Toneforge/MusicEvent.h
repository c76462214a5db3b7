#pragma once

#include <Toneforge/toneforge_export.h>

#include <memory>

namespace Signalry {
class MidiEvent;
}

namespace Toneforge {

// A control event for the synthesizer: start or stop a note on a channel.
//
// Events travel as std::shared_ptr<MusicEvent>. A producer may keep one event object and overwrite it
// for every note it sends, so a receiver must finish with an event inside the call that hands it over;
// one that keeps the pointer sees the producer's later changes.
class TONEFORGE_EXPORT MusicEvent
{
public:
    enum Type { NoteOnType = 0, NoteOffType = 1 };

    explicit MusicEvent(int channel = 0)
        : m_channel(channel)
    { }
    MusicEvent(const MusicEvent&) = default;
    MusicEvent& operator=(const MusicEvent&) = default;
    virtual ~MusicEvent();

    // Receivers dispatch on it and then treat the event as the matching subclass.
    virtual Type type() const = 0;

    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }

    // A note-on or note-off for a MIDI note message (a note-on of velocity 0 is a note-off, as MIDI
    // defines it); null for every other message.
    static std::shared_ptr<MusicEvent> fromMidiEvent(const Signalry::MidiEvent& event);

private:
    int m_channel;
};

} // namespace Toneforge

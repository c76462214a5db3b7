#pragma once

#include <Toneforge/toneforge_export.h>

#include <memory>

namespace Signalry {
class MidiIO;
}

namespace Toneforge {

class MusicEvent;

// Anything that takes control events: the synthesizer's audio-graph module, which queues them for its
// next cycle, or a host's own receiver.
class TONEFORGE_EXPORT MusicEventReceiver
{
public:
    MusicEventReceiver() = default;
    MusicEventReceiver(const MusicEventReceiver&) = default;
    MusicEventReceiver& operator=(const MusicEventReceiver&) = default;
    virtual ~MusicEventReceiver();

    // Takes one event, on whatever thread produced it. The producer may overwrite the same event
    // object for its next note as soon as this returns: finish with the event inside the call, or copy
    // it. Keeping the pointer keeps a view of the producer's later changes, not this event.
    virtual void processMusicEvent(std::shared_ptr<MusicEvent> event) = 0;

    // Makes the MIDI input feed the receiver: each note message that arrives becomes a note-on or
    // note-off, handed over on the thread that emits the input's signal (the MIDI thread). Every MIDI
    // event taken is marked used, converted or not. The connection holds neither object alive; it
    // idles once the receiver is gone and ends with the input.
    static void connectMidiIOToMusicEventReceiver(
        std::shared_ptr<MusicEventReceiver> receiver, std::shared_ptr<Signalry::MidiIO> midiIO);
};

} // namespace Toneforge

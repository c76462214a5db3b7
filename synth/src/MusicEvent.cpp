/*
 * Turns short MIDI messages into note events. The upper half of the status byte gives the kind and
 * the lower half the channel; other kinds yield null.
 */
#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>

#include <Signalry/MidiEvent.h>

namespace Toneforge {

MusicEvent::~MusicEvent() = default;

std::shared_ptr<MusicEvent> MusicEvent::fromMidiEvent(const Signalry::MidiEvent& event)
{
    const auto message = event.shortMessage();
    if (!message)
        return nullptr;
    const int kind = message->status & 0xF0;
    const int channel = message->status & 0x0F;
    const int key = message->data1;
    const float velocity = float(message->data2) / 127.0f;
    if (kind == 0x90) {
        // MIDI treats a note-on with velocity 0 as a note-off: status 0x93 with data2 0 becomes a
        // NoteOff on channel 3.
        if (message->data2 == 0)
            return std::make_shared<NoteOff>(channel, key, 0.0f);
        return std::make_shared<NoteOn>(channel, key, velocity, 1.0f);
    }
    if (kind == 0x80)
        return std::make_shared<NoteOff>(channel, key, velocity);
    return nullptr;
}

} // namespace Toneforge

/*
 * Feeds MIDI input to a receiver: the newMidiEvents signal runs a handler that converts the
 * pending events and passes the results to processMusicEvent. The handler holds weak references,
 * so the connection keeps neither side alive and does nothing once either is gone.
 */
#include <Toneforge/MusicEvent.h>
#include <Toneforge/MusicEventReceiver.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Signalry/MidiEvent.h>
#include <Signalry/MidiIO.h>

#include <QObject>

namespace Toneforge {

using Basalt::Trace;

MusicEventReceiver::~MusicEventReceiver() = default;

namespace {

void deliverPendingEvents(MusicEventReceiver& receiver, Signalry::MidiIO& midiIO)
{
    for (const std::shared_ptr<Signalry::MidiEvent>& midiEvent : midiIO.pendingEvents()) {
        std::shared_ptr<MusicEvent> event = MusicEvent::fromMidiEvent(*midiEvent);
        if (event) {
            // Logged before the move below, which leaves event null.
            Trace::debug("MusicEventReceiver::connectMidiIOToMusicEventReceiver # Sending a new event %s",
                Basalt::typeName(*event).constData());
            receiver.processMusicEvent(std::move(event));
        } else {
            Trace::debug("MusicEventReceiver::connectMidiIOToMusicEventReceiver # Could not convert MIDI event to "
                         "MusicEvent");
        }
        // Reached for events that could not be converted as well, so those are marked too.
        midiEvent->markUsed();
    }
}

} // namespace

void MusicEventReceiver::connectMidiIOToMusicEventReceiver(
    std::shared_ptr<MusicEventReceiver> receiver, std::shared_ptr<Signalry::MidiIO> midiIO)
{
    if (!midiIO) {
        Trace::error("MusicEventReceiver::connectMidiIOToMusicEventReceiver # No MIDI input to connect");
        return;
    }
    // The connection belongs to midiIO, so a shared_ptr to it captured in the lambda would keep it
    // alive through itself.
    std::weak_ptr<MusicEventReceiver> weakReceiver = receiver;
    std::weak_ptr<Signalry::MidiIO> weakMidiIO = midiIO;
    // With a direct connection the handler runs in the emitting thread, before the emit returns.
    QObject::connect(
        midiIO.get(), &Signalry::MidiIO::newMidiEvents, midiIO.get(),
        [weakReceiver, weakMidiIO] {
            const std::shared_ptr<MusicEventReceiver> receiver = weakReceiver.lock();
            const std::shared_ptr<Signalry::MidiIO> midiIO = weakMidiIO.lock();
            if (!receiver || !midiIO)
                return;
            deliverPendingEvents(*receiver, *midiIO);
        },
        Qt::DirectConnection);
}

} // namespace Toneforge

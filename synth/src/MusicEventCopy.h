#pragma once

#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>

#include <memory>

namespace Toneforge {

// A copy of the event as its own type (note-on or note-off, expression included), for receivers
// that keep events past the call that hands them over. Null for any other type.
inline std::shared_ptr<MusicEvent> copyMusicEvent(const MusicEvent& event)
{
    switch (event.type()) {
    case MusicEvent::NoteOnType:
        return std::make_shared<NoteOn>(static_cast<const NoteOn&>(event));
    case MusicEvent::NoteOffType:
        return std::make_shared<NoteOff>(static_cast<const NoteOff&>(event));
    }
    return nullptr;
}

} // namespace Toneforge

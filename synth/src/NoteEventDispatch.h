#pragma once

#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>

namespace Toneforge {

class Context;

// Hands a control event to the target's noteOn or noteOff by its type; other types are ignored.
template <class Target>
void dispatchNoteEvent(Target& target, const MusicEvent& event, const Context& context)
{
    switch (event.type()) {
    case MusicEvent::NoteOnType:
        target.noteOn(static_cast<const NoteOn&>(event), context);
        break;
    case MusicEvent::NoteOffType:
        target.noteOff(static_cast<const NoteOff&>(event), context);
        break;
    }
}

} // namespace Toneforge

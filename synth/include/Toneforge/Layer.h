#pragma once

#include <Toneforge/toneforge_export.h>

namespace Toneforge {

class Context;
class NoteOff;
class NoteOn;
class Voice;

// The per-voice part of a layer type: one object per voice and layer of a sound. The voice calls its
// layers in the order of the sound definition's layer stack, always while the sound holds the
// definition's mutex, and each layer reads and sets the voice's overtone parameters.
class TONEFORGE_EXPORT Layer
{
public:
    Layer() = default;
    Layer(const Layer&) { }
    Layer& operator=(const Layer&) { return *this; }
    virtual ~Layer();

    // Before the voice is used.
    virtual void prepareForOperation(Voice& voice, const Context& context);
    // A note starts on the voice; its fundamental, velocity and key are set already. Layer types
    // set the overtone count and the overtone parameters here.
    virtual void noteOn(Voice& voice, const NoteOn& event, const Context& context);
    // The note was released. The voice stays active until a layer calls Voice::finish().
    virtual void noteOff(Voice& voice, const NoteOff& event, const Context& context);
    // Once per cycle for an active voice, before its overtones ramp to their new targets.
    virtual void update(Voice& voice, const Context& context) = 0;
};

} // namespace Toneforge

#pragma once

#include <Patterns/NotCopyable.h>
#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/toneforge_export.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace Toneforge {

class MusicEvent;
class Sound;

// What tracks, songs and the sequencer play into: channels that hold instruments, control events
// routed to them, and one cycle of samples rendered at a time.
//
// Calling order of a run: assign instruments (setInstrumentIdForChannel, addSoundForChannel), then
// prepareForOperation once, then per cycle any number of control calls, prepareForCycle and
// calculateCycle. A cycle must not overlap with any other call on the same synthesizer.
class TONEFORGE_EXPORT SynthesizerBase : private Patterns::NotCopyable
{
public:
    virtual ~SynthesizerBase();

    // Adds the sound to the channel's instrument, creating the instrument when the channel has none.
    // False, traced, for a sound that cannot be added; nothing changes then.
    [[nodiscard]] virtual bool addSoundForChannel(int channel, std::shared_ptr<Sound> sound) = 0;
    // Gives the channel the instrument the database builds for the id, replacing the channel's
    // previous one. False, traced, when the database has no such instrument; the channel then keeps its own.
    [[nodiscard]] virtual bool setInstrumentIdForChannel(int channel, const InstrumentDefinitionId& id) = 0;
    // The gain of the channel's instrument. Does nothing here.
    virtual void setGainForChannel(int channel, float gain);
    virtual void prepareForOperation() = 0;
    // Routes the event to the instrument of its channel. The event is handled completely before this
    // returns: producers reuse one event object for every note they send and overwrite it right after
    // the call, so an implementation must not keep the pointer (or must copy the event).
    virtual void control(std::shared_ptr<MusicEvent> event) = 0;
    // Sets the cycle's length in frames and lets the instruments prepare for it.
    virtual void prepareForCycle(int frames) = 0;
    // Renders the cycle prepared last into out, one buffer per output channel; the buffers are
    // overwritten, not added to.
    virtual void calculateCycle(float** out) = 0;
    // Stops every sounding voice at once, without release.
    virtual void allNotesOff() = 0;
    // The number of control calls so far. 0 here.
    virtual std::uint64_t controlEventCount() const;
    // Indented plain-text lines describing the synthesizer. Writes nothing here.
    virtual void dumpInfo(FILE* file) const;

protected:
    SynthesizerBase() = default;
};

} // namespace Toneforge

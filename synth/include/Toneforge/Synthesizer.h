#pragma once

#include <Toneforge/SynthesizerBase.h>
#include <Toneforge/toneforge_export.h>

#include <cstddef>
#include <memory>

namespace Toneforge {

class Context;
class Instrument;
class SynthesizerDecorator;

// The synthesizer: channels mapped to instruments, control events routed to them, and cycles of
// samples rendered into the caller's buffers. Every loop over the channels runs in ascending channel
// order.
//
// A run: assign instruments (setInstrumentIdForChannel, addSoundForChannel,
// prepareDefaultInstruments), add decorators, set the output channels; prepareForOperation once;
// then per cycle any number of control calls, prepareForCycle(n) and calculateCycle(out), where out
// holds at least outputChannels buffers of at least n floats.
//
// No lock and no atomic state: a cycle must not overlap with any other call. Whoever changes
// instruments, decorators, gain or channel count while cycles run does it on the thread that runs
// them, or holds off the cycles meanwhile (the audio-graph module offers its mutex for that).
//
// Output mapping: the instruments render a stereo frame per sample. With one output channel left
// and right are summed into out[0]; with two they go to out[0] and out[1]; further outputs stay
// silent. Frame channels beyond the last output are mixed into the last output.
class TONEFORGE_EXPORT Synthesizer : public SynthesizerBase
{
public:
    Synthesizer();
    ~Synthesizer() override;

    // Creates the channel's instrument when it has none, prepares the sound for operation and adds
    // it. False, traced, for a null sound (nothing changes then).
    [[nodiscard]] bool addSoundForChannel(int channel, std::shared_ptr<Sound> sound) override;
    [[nodiscard]] bool setInstrumentIdForChannel(int channel, const InstrumentDefinitionId& id) override;
    // The gain of every sound's space engine on the channel; nothing for a channel without an
    // instrument.
    void setGainForChannel(int channel, float gain) override;
    // Resets the note-on count, prepares every instrument and then the decorators. Without any
    // voice it traces an error and goes on: the cycles are then silent.
    void prepareForOperation() override;
    // Counts every event, also those for channels without an instrument (traced, not dispatched, no
    // decorator call). The event is finished with before this returns.
    void control(std::shared_ptr<MusicEvent> event) override;
    void prepareForCycle(int frames) override;
    // Overwrites out[0..outputChannels) with the cycle, applies the master gain, then lets the
    // decorators see (and change) the finished output. Allocates nothing.
    void calculateCycle(float** out) override;
    void allNotesOff() override;
    // The control calls since construction or the last clear().
    std::uint64_t controlEventCount() const override;
    // "Synthesizer <n> instruments", then every instrument; flushes the file.
    void dumpInfo(FILE* file) const override;

    // Called after the synthesizer's own work in each phase, in the order added.
    void addDecorator(std::shared_ptr<SynthesizerDecorator> decorator);
    // Back to the constructed state: no instruments, no decorators, a default context, master gain
    // 1, one output channel, event count 0.
    void clear();

    const Context& context() const;
    // The largest channel with an instrument; 0 without instruments.
    int greatestChannelIndex() const;
    // The channel's instrument, or null.
    std::shared_ptr<Instrument> instrument(int channel) const;
    std::size_t instrumentCount() const;

    float masterGain() const;
    // Not range-checked.
    void setMasterGain(float gain);
    // A count of 0 or less is traced and ignored.
    void setOutputChannels(int channels);

    // The built-in piano on channel 1, viola on 42 and violin on 41 (their General MIDI program
    // numbers), from the instrument database; a definition the database lacks is traced and its
    // channel left as it was.
    void prepareDefaultInstruments();

private:
    std::size_t totalVoiceCount() const;

    class D;
    std::unique_ptr<D> d;
};

} // namespace Toneforge

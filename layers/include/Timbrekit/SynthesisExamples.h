#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/InstrumentDefinitionId.h>

#include <memory>

namespace Audioweave {
class DSPNetwork;
}

namespace Toneforge {
class Context;
class Sound;
class SoundDefinition;
class Synthesizer;
class SynthesizerAudioweaveModule;
} // namespace Toneforge

namespace Timbrekit {

// Three built-in instruments of two layers each (harmonic overtones, then an ADSR envelope), the
// synthesizers that play them, the audio-graph module that plays any synthesizer, and a self-test
// that renders the examples into WAV files.
//
// The example synthesizers file their instrument in the process-wide instrument database the first
// time, and find it there afterwards. The database lives only while somebody holds it
// (InstrumentDB::instance()), so a program that builds several example synthesizers holds it
// meanwhile; otherwise every call files the example anew in a fresh database.
//
// Everything runs on the calling thread and takes no lock of its own; building the same example
// synthesizer from two threads at once is not supported. None of it is for the audio thread.
class TIMBREKIT_EXPORT SynthesisExamples
{
public:
    // A fixed type, so that numbers from outside the three, which callers may pass, stay valid values.
    enum InstrumentType : int {
        BasicTestInstrument1 = 1,
        BasicTestInstrument2 = 2,
        BasicNoiseInstrument1 = 3,
    };

    SynthesisExamples() = delete;

    // "basic-test-instrument-1", "basic-test-instrument-2", "basic-noise-instrument-1".
    static const Toneforge::InstrumentDefinitionId& basicTestInstrument1Id();
    static const Toneforge::InstrumentDefinitionId& basicTestInstrument2Id();
    static const Toneforge::InstrumentDefinitionId& basicTestInstrumentNoise1Id();

    // 64-voice sounds with the mono space engine. The first example's envelope is set to the
    // context's sample rate when it is built; every envelope takes the rate again whenever its
    // sound is prepared for operation.
    static std::shared_ptr<Toneforge::Sound> createInstrument1(const Toneforge::Context& context);
    static std::shared_ptr<Toneforge::SoundDefinition> createInstrument2Definition();
    static std::shared_ptr<Toneforge::SoundDefinition> createInstrumentNoise1Definition();
    static std::shared_ptr<Toneforge::Sound> createInstrument2(const Toneforge::Context& context);
    static std::shared_ptr<Toneforge::Sound> createInstrumentNoise1(const Toneforge::Context& context);
    // Empty, traced, for a type outside 1 to 3.
    [[nodiscard]] static std::shared_ptr<Toneforge::Sound> createSound(
        InstrumentType type, const Toneforge::Context& context);

    // A new synthesizer that plays the example on channel 0; the example is filed in the instrument
    // database unless it is there already.
    static std::shared_ptr<Toneforge::Synthesizer> createSynthesizer1();
    static std::shared_ptr<Toneforge::Synthesizer> createSynthesizer2();
    static std::shared_ptr<Toneforge::Synthesizer> createSynthesizerNoise1();
    // Empty, traced, for a type outside 1 to 3.
    [[nodiscard]] static std::shared_ptr<Toneforge::Synthesizer> createSynthesizer(InstrumentType type);

    // A new module that runs the synthesizer; it is not added to any graph.
    static std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> createSynthModule(
        std::shared_ptr<Toneforge::Synthesizer> synthesizer);
    // A new synthesizer with the database's instrument for the id on the channel, in a new module.
    // An id the database does not know is traced by the synthesizer, and the module plays nothing
    // there.
    static std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> createSynth(
        const Toneforge::InstrumentDefinitionId& id, int channel);

    // The synthesizer's module, handed to the graph as an end item (heard on the device). Whether the
    // graph took it in is not waited for. Without a network or a synthesizer nothing is handed over
    // and the result is empty.
    [[nodiscard]] static std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> addSynthModule(
        std::shared_ptr<Audioweave::DSPNetwork> network, std::shared_ptr<Toneforge::Synthesizer> synthesizer);
    [[nodiscard]] static std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> addSynth(
        std::shared_ptr<Audioweave::DSPNetwork> network, const Toneforge::InstrumentDefinitionId& id, int channel);
    // For a type outside 1 to 3 the graph gets nothing and the result is empty.
    [[nodiscard]] static std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> addSynth(
        std::shared_ptr<Audioweave::DSPNetwork> network, InstrumentType type);

    // Builds two layers and lets them go: the start-up calls it so that the library is loaded, and
    // its layer types registered, before anything else needs them.
    static void dummy();

    // The self-test. Writes, into the working directory, "test-instrument-N.wav" (the sound alone:
    // three notes over three seconds) and "test-synthesizer-N.wav" (the example synthesizer: four
    // notes, one a second), mono at 44100 Hz. Wrong voice counts are traced as errors.
    // runTests() renders both for types 1 and 2.
    static void runTests();
    static void testBasicInstrument(InstrumentType type);
    // Every type but 1 plays the second example.
    static void testBasicSynthesizer(InstrumentType type);
};

} // namespace Timbrekit

/*
 * Builds three example instruments from two stacked layers, a harmonic overtone series and an ADSR
 * envelope, and hands them out as a sound, a synthesizer or an Audioweave module. The sound path
 * makes a fresh definition and gives it 64 voices. The synthesizer path files the definition in
 * the shared instrument database under its id, then lets a synthesizer pick it by that id, so
 * filing has to come first. The module functions wrap such a synthesizer and can add it to a DSP
 * network; there, null tells the caller that nothing was added.
 */
#include <Timbrekit/SynthesisExamples.h>

#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneDynamics.h>

#include <Toneforge/Context.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/Trace.h>

namespace Timbrekit {

using Basalt::Trace;
using Toneforge::InstrumentDefinitionId;
using Toneforge::SoundDefinition;
using Toneforge::Synthesizer;
using Toneforge::SynthesizerAudioweaveModule;

namespace {

// The self-test counts free voices against this number: 61 with three notes sounding, 64 once all
// have ended. A change here has to be made there too.
constexpr int exampleVoices = 64;

// Arguments of createHarmonicSeries in their order; sinusoid false makes noise overtones instead
// of sines.
struct Series
{
    int count;
    float first;
    float last;
    bool sinusoid;
};

// Attack, decay and sustain points (duration in ms, level), then the release to 0.
struct Envelope
{
    // Each t is the length of its own segment, not a time from the start: 60, 50, 900 and 100 put
    // the points at 60, 110, 1010 and 1110 ms.
    float t1, l1, t2, l2, t3, l3, t4;
};

struct Stack
{
    std::shared_ptr<HarmonicOvertones::Definition> overtones;
    std::shared_ptr<ADSRDynamics::Definition> envelope;
};

// The layers are returned apart, not yet in a definition, so a caller can still adjust one, as
// createInstrument1 does with the envelope.
Stack exampleLayers(const Series& series, const Envelope& envelope)
{
    Stack stack{std::make_shared<HarmonicOvertones::Definition>(), std::make_shared<ADSRDynamics::Definition>()};
    stack.overtones->createHarmonicSeries(series.count, series.first, series.last, series.sinusoid);
    stack.envelope->createADSR(
        envelope.t1, envelope.l1, envelope.t2, envelope.l2, envelope.t3, envelope.l3, envelope.t4);
    return stack;
}

// The overtones go in first because they set the voice's amplitudes afresh in every cycle; an
// envelope ahead of them would have its gain overwritten. The id has to be on the definition
// itself, since the database is given nothing else to file it by.
std::shared_ptr<SoundDefinition> exampleDefinition(const Stack& stack, const InstrumentDefinitionId& id)
{
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayerToBack(stack.overtones);
    definition->addLayerToBack(stack.envelope);
    definition->setInstrumentId(id);
    return definition;
}

const Series series1{14, 0.1f, 0.03f, true};
const Envelope envelope1{60.0f, 0.3f, 50.0f, 0.1f, 900.0f, 0.07f, 100.0f};

// An unknown id is traced by the synthesizer; it then plays nothing on the channel.
std::shared_ptr<Synthesizer> synthesizerWith(const InstrumentDefinitionId& id, int channel)
{
    auto synthesizer = std::make_shared<Synthesizer>();
    (void)synthesizer->setInstrumentIdForChannel(channel, id);
    return synthesizer;
}

// Files the example under its id unless the database has it already.
template <class MakeDefinition>
std::shared_ptr<Synthesizer> exampleSynthesizer(const InstrumentDefinitionId& id, MakeDefinition makeDefinition)
{
    // makeDefinition runs only if the id is missing, so later calls reuse what is filed, and an
    // instrument already stored under the same id is kept.
    std::shared_ptr<Toneforge::InstrumentDB> database = Toneforge::InstrumentDB::instance();
    if (!database->hasInstrument(id))
        database->addSoundDefinition(makeDefinition());
    return synthesizerWith(id, 0);
}

} // namespace

// The static inside the function is built on the first call and lives until the program ends, so
// the reference stays valid and other static initializers may call this too.
const InstrumentDefinitionId& SynthesisExamples::basicTestInstrument1Id()
{
    static const InstrumentDefinitionId id("basic-test-instrument-1");
    return id;
}

const InstrumentDefinitionId& SynthesisExamples::basicTestInstrument2Id()
{
    static const InstrumentDefinitionId id("basic-test-instrument-2");
    return id;
}

const InstrumentDefinitionId& SynthesisExamples::basicTestInstrumentNoise1Id()
{
    static const InstrumentDefinitionId id("basic-noise-instrument-1");
    return id;
}

std::shared_ptr<Toneforge::Sound> SynthesisExamples::createInstrument1(const Toneforge::Context& context)
{
    Stack stack = exampleLayers(series1, envelope1);
    // Turns the durations into samples at the context's rate: at 44100 Hz the attack of 60 ms is
    // 2646 samples.
    stack.envelope->setSampleRate(context.sampleRate());
    Trace::debug("SynthesisTest::test1 # Created instrument");
    std::shared_ptr<SoundDefinition> definition = exampleDefinition(stack, basicTestInstrument1Id());
    std::shared_ptr<Toneforge::Sound> sound = definition->createSound(exampleVoices);
    sound->setSpaceEngineMono();
    return sound;
}

// The second segment rises here: the level reaches 0.1 at 200 ms, 0.15 at 250 ms, then sinks to
// 0.07 over 900 ms.
std::shared_ptr<SoundDefinition> SynthesisExamples::createInstrument2Definition()
{
    return exampleDefinition(
        exampleLayers({10, 0.1f, 0.02f, true}, {200.0f, 0.1f, 50.0f, 0.15f, 900.0f, 0.07f, 100.0f}),
        basicTestInstrument2Id());
}

std::shared_ptr<SoundDefinition> SynthesisExamples::createInstrumentNoise1Definition()
{
    // A noise series builds the engine's noise tables on the way.
    return exampleDefinition(exampleLayers({5, 0.1f, 0.02f, false}, {60.0f, 0.1f, 50.0f, 0.15f, 900.0f, 0.07f, 100.0f}),
        basicTestInstrumentNoise1Id());
}

std::shared_ptr<Toneforge::Sound> SynthesisExamples::createInstrument2(const Toneforge::Context&)
{
    return createInstrument2Definition()->createSound(exampleVoices);
}

std::shared_ptr<Toneforge::Sound> SynthesisExamples::createInstrumentNoise1(const Toneforge::Context&)
{
    return createInstrumentNoise1Definition()->createSound(exampleVoices);
}

// Returns null for a value outside the enumeration, so callers check the result. With no default
// label, a compiler can warn when a new enumerator has no case.
std::shared_ptr<Toneforge::Sound> SynthesisExamples::createSound(InstrumentType type, const Toneforge::Context& context)
{
    switch (type) {
    case BasicTestInstrument1:
        return createInstrument1(context);
    case BasicTestInstrument2:
        return createInstrument2(context);
    case BasicNoiseInstrument1:
        return createInstrumentNoise1(context);
    }
    Trace::error("SynthesisExamples::createInstrument # No such instrument type %d", int(type));
    return {};
}

// The definition is taken from a temporary sound made with a default context, so its envelope is
// first timed at that context's rate. The sound is built only if the id is not filed yet.
std::shared_ptr<Synthesizer> SynthesisExamples::createSynthesizer1()
{
    return exampleSynthesizer(
        basicTestInstrument1Id(), [] { return createInstrument1(Toneforge::Context())->definition(); });
}

std::shared_ptr<Synthesizer> SynthesisExamples::createSynthesizer2()
{
    return exampleSynthesizer(basicTestInstrument2Id(), createInstrument2Definition);
}

std::shared_ptr<Synthesizer> SynthesisExamples::createSynthesizerNoise1()
{
    return exampleSynthesizer(basicTestInstrumentNoise1Id(), createInstrumentNoise1Definition);
}

std::shared_ptr<Synthesizer> SynthesisExamples::createSynthesizer(InstrumentType type)
{
    switch (type) {
    case BasicTestInstrument1:
        return createSynthesizer1();
    case BasicTestInstrument2:
        return createSynthesizer2();
    case BasicNoiseInstrument1:
        return createSynthesizerNoise1();
    }
    Trace::error("SynthesisExamples::createSynthesizer # No such synth type %d", int(type));
    return {};
}

std::shared_ptr<SynthesizerAudioweaveModule> SynthesisExamples::createSynthModule(
    std::shared_ptr<Synthesizer> synthesizer)
{
    auto module = std::make_shared<SynthesizerAudioweaveModule>();
    module->setSynthesizer(std::move(synthesizer));
    return module;
}

// Files nothing: unless the id is already in the database, the module stays silent on this
// channel.
std::shared_ptr<SynthesizerAudioweaveModule> SynthesisExamples::createSynth(
    const InstrumentDefinitionId& id, int channel)
{
    return createSynthModule(synthesizerWith(id, channel));
}

// Both arguments are checked before a module is made, so a null result means the network was not
// touched.
std::shared_ptr<SynthesizerAudioweaveModule> SynthesisExamples::addSynthModule(
    std::shared_ptr<Audioweave::DSPNetwork> network, std::shared_ptr<Synthesizer> synthesizer)
{
    if (!network) {
        Trace::error("SynthesisExamples::addSynthModule # No audio graph");
        return {};
    }
    if (!synthesizer) {
        Trace::error("SynthesisExamples::addSynthModule # No synthesizer, nothing added");
        return {};
    }
    std::shared_ptr<SynthesizerAudioweaveModule> module = createSynthModule(std::move(synthesizer));
    Audioweave::DSPNetwork::Item item(true);
    item.setModule(module);
    // The graph's answer is not waited for: a refusal is the graph's to trace.
    network->addModule(item);
    // A module comes back even if the graph refuses it, so non-null does not prove that it was
    // added.
    return module;
}

std::shared_ptr<SynthesizerAudioweaveModule> SynthesisExamples::addSynth(
    std::shared_ptr<Audioweave::DSPNetwork> network, const InstrumentDefinitionId& id, int channel)
{
    return addSynthModule(std::move(network), synthesizerWith(id, channel));
}

// Unlike the overload with an id, this one files the example first if needed. An unknown type was
// traced by createSynthesizer, and returning here avoids a second error from addSynthModule.
std::shared_ptr<SynthesizerAudioweaveModule> SynthesisExamples::addSynth(
    std::shared_ptr<Audioweave::DSPNetwork> network, InstrumentType type)
{
    std::shared_ptr<Synthesizer> synthesizer = createSynthesizer(type);
    if (!synthesizer)
        return {};
    return addSynthModule(std::move(network), std::move(synthesizer));
}

void SynthesisExamples::dummy()
{
    HarmonicOvertones overtones;
    OvertoneDynamics dynamics;
}

} // namespace Timbrekit

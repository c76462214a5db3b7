// The synthesizer's real-time factor in the audio graph: 16 channels, each an instrument of the
// database playing a chord, rendered by the synthesizer module as an end item of the graph.

#include "GraphBenchHarness.h"

#include <Toneforge/Context.h>
#include <Toneforge/Expression.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>
#include <Toneforge/Voice.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Toneforge;

namespace {

constexpr int channelCount = 16;
constexpr int overtoneCount = 16;

// Sixteen harmonics falling off as 1/n, whose level swells a little from cycle to cycle, so every
// cycle runs the layer and ramps every overtone as a real timbre does.
class SwellingHarmonicsLayer : public Layer
{
public:
    void noteOn(Voice& voice, const NoteOn&, const Context&) override
    {
        voice.setOvertoneCount(overtoneCount);
        setOvertones(voice, 1.0f);
    }
    void update(Voice& voice, const Context&) override
    {
        m_cycle = (m_cycle + 1) % 64;
        setOvertones(voice, 0.8f + 0.2f * float(m_cycle) / 64.0f);
    }

private:
    static void setOvertones(Voice& voice, float level)
    {
        for (int i = 0; i < overtoneCount; ++i) {
            Voice::OverToneParameters& parameters = voice.overtoneParameters(size_t(i));
            parameters.frequency = voice.fundamentalFrequency() * float(i + 1);
            parameters.amplitude = level * 0.05f / float(i + 1);
        }
    }

    int m_cycle = 0;
};

class SwellingHarmonics : public LayerDefinition
{
public:
    std::shared_ptr<Layer> createLayer() override { return std::make_shared<SwellingHarmonicsLayer>(); }

protected:
    void writeParameters(Wirepack::WriteStream&) const override { }
    bool readParameters(Wirepack::ReadStream&) override { return true; }
};

// Arguments: block frames, notes per channel.
void SynthesizerSixteenChannelsInGraph(benchmark::State& state)
{
    const int blockFrames = int(state.range(0));
    const int notesPerChannel = int(state.range(1));
    const std::shared_ptr<InstrumentDB> database = InstrumentDB::instance();
    auto definition = std::make_shared<SoundDefinition>();
    definition->setInstrumentId(InstrumentDefinitionId("bench.harmonics"));
    Expression plucked;
    plucked.technique = Voicebook::Technique::plucked;
    definition->setExpression(plucked);
    definition->addLayerToBack(std::make_shared<SwellingHarmonics>());
    database->setSoundDefinition(definition);

    auto synthesizer = std::make_shared<Synthesizer>();
    for (int channel = 1; channel <= channelCount; ++channel) {
        if (!synthesizer->setInstrumentIdForChannel(channel, definition->instrumentId())) {
            state.SkipWithError("the bench instrument is not in the database");
            return;
        }
    }
    auto module = std::make_shared<SynthesizerAudioweaveModule>();
    module->setSynthesizer(synthesizer);

    GraphBench::PumpedGraph graph(blockFrames);
    Audioweave::DSPNetwork::Item item(true);
    item.setModule(module);
    graph.add(item);
    // Chords spread over four octaves, a different one on every channel.
    for (int channel = 1; channel <= channelCount; ++channel) {
        for (int note = 0; note < notesPerChannel; ++note)
            module->processMusicEvent(std::make_shared<NoteOn>(channel, 36 + 2 * channel + 7 * note, 0.7f, 1.0f));
    }
    graph.pump();

    for (auto _ : state)
        graph.pump();

    const double blockSeconds = double(blockFrames) / Audioweave::DSPNetwork::framesPerSecond;
    // Seconds of audio per second of computing.
    state.counters["realtime_factor"]
        = benchmark::Counter(double(state.iterations()) * blockSeconds, benchmark::Counter::kIsRate);
    state.counters["voices"] = double(channelCount * notesPerChannel);
}
BENCHMARK(SynthesizerSixteenChannelsInGraph)
    ->ArgsProduct({{64, 256, 512}, {1, 4}})
    ->ArgNames({"block", "notes"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

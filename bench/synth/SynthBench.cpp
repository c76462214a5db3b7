// Rendering cost of the synthesizer's inner loop: one second of audio from a sound with 64 playing
// voices, on every CPU path, each next to its floor: the same kernel over bare arrays.

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/PartialRenderer.h>
#include <Toneforge/Sinusoid.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Voice.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Toneforge;

namespace {

constexpr int voiceCount = 64;
constexpr int sampleRate = 44100;

// Frequencies spread over the audible range, inside the band where no fade applies.
float overtoneFrequency(float fundamental, int overtone)
{
    return 30.0f + std::fmod(fundamental * float(overtone + 1), 18000.0f);
}

// Sets its overtones once at note-on and leaves them alone, so the benchmark measures the voices
// and the space, not a layer.
class FixedOvertonesLayer : public Layer
{
public:
    explicit FixedOvertonesLayer(int overtones)
        : m_overtones(overtones)
    { }
    void noteOn(Voice& voice, const NoteOn&, const Context&) override
    {
        voice.setOvertoneCount(size_t(m_overtones));
        for (int i = 0; i < m_overtones; ++i) {
            Voice::OverToneParameters& parameters = voice.overtoneParameters(size_t(i));
            parameters.frequency = overtoneFrequency(voice.fundamentalFrequency(), i);
            parameters.amplitude = 1.0f / float(i + 1);
        }
    }
    void update(Voice&, const Context&) override { }

private:
    int m_overtones;
};

class FixedOvertonesDefinition : public LayerDefinition
{
public:
    explicit FixedOvertonesDefinition(int overtones)
        : m_overtones(overtones)
    { }
    std::shared_ptr<Layer> createLayer() override { return std::make_shared<FixedOvertonesLayer>(m_overtones); }

protected:
    void writeParameters(Wirepack::WriteStream&) const override { }
    bool readParameters(Wirepack::ReadStream&) override { return true; }

private:
    int m_overtones;
};

void setCounters(benchmark::State& state, int overtonesPerVoice)
{
    const double overtoneSamples = double(sampleRate) * voiceCount * overtonesPerVoice;
    state.counters["per_overtone_sample"] = benchmark::Counter(
        overtoneSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

using Path = PartialRenderer::CpuPath;

// One second of the sound's 64 voices through the engine: layers, ramps, the mono space and the
// partial renderer, in cycles of the given length.
void soundOneSecond(benchmark::State& state, Path path)
{
    if (!PartialRenderer::setCpuPath(path)) {
        state.SkipWithError("the CPU lacks this path");
        return;
    }
    const int overtones = int(state.range(0));
    const int cycle = int(state.range(1));
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayerToBack(std::make_shared<FixedOvertonesDefinition>(overtones));
    const std::shared_ptr<Sound> sound = definition->createSound(voiceCount);
    Context context;
    context.setSamplesPerCycle(cycle);
    sound->prepareForOperation(context);
    for (int v = 0; v < voiceCount; ++v)
        sound->noteOn(NoteOn(0, 36 + v, 0.8f, 1.0f), context);

    std::vector<float> out(static_cast<size_t>(cycle));
    for (auto _ : state) {
        for (int done = 0; done < sampleRate; done += cycle) {
            const int samples = std::min(cycle, sampleRate - done);
            context.setSamplesPerCycle(samples);
            sound->prepareForCycle(context);
            std::fill_n(out.data(), samples, 0.0f);
            sound->synthesizeCycle(out.data(), out.data(), samples, context);
            benchmark::DoNotOptimize(out.data());
        }
    }
    setCounters(state, overtones);
}

// The floor: the same partials as bare arrays rendered by the same kernel with the same ramps
// (every amplitude ramps each cycle), with no voice, layer or space around it.
void bareKernelOneSecond(benchmark::State& state, Path path)
{
    if (!PartialRenderer::setCpuPath(path)) {
        state.SkipWithError("the CPU lacks this path");
        return;
    }
    const int overtones = int(state.range(0));
    const int cycle = int(state.range(1));
    const int lanes = voiceCount * overtones;
    const int chunkCount = (lanes + PartialRenderer::chunkLanes - 1) / PartialRenderer::chunkLanes;
    std::vector<PartialRenderer::Chunk> chunks(static_cast<size_t>(chunkCount));
    for (int k = 0; k < lanes; ++k) {
        PartialRenderer::Chunk& c = chunks[size_t(k / PartialRenderer::chunkLanes)];
        const int lane = k % PartialRenderer::chunkLanes;
        const int v = k / overtones;
        const int i = k % overtones;
        const float fundamental = NoteOn::keyToFrequencyI(36 + v, 440.0f);
        c.phase[lane] = std::uint32_t(k) * 2654435761u;
        c.incrementBase[lane] = std::uint32_t(overtoneFrequency(fundamental, i) / float(sampleRate) * 4294967296.0f);
        c.incrementDelta[lane] = c.incrementStep[lane] = c.incrementTarget[lane] = 0.0f;
        c.amplitude[lane] = 1.0f / float(i + 1);
        c.amplitudeTarget[lane] = c.amplitude[lane];
        c.weightLeft[lane] = 1.0f;
        c.weightRight[lane] = 0.0f;
        c.lastOutput[lane] = 0.0f;
        c.lanes = lane + 1;
    }
    std::vector<float> out(static_cast<size_t>(cycle));
    alignas(64) float mix[PartialRenderer::subBlockFrames * PartialRenderer::laneGroup];
    for (auto _ : state) {
        for (int done = 0; done < sampleRate; done += cycle) {
            const int samples = std::min(cycle, sampleRate - done);
            std::fill_n(out.data(), samples, 0.0f);
            for (PartialRenderer::Chunk& c : chunks) {
                for (int lane = 0; lane < c.lanes; ++lane) {
                    c.amplitudeStep[lane] = (c.amplitudeTarget[lane] - c.amplitude[lane]) / float(samples);
                    c.landsAt[lane] = samples - 1;
                }
                for (int first = 0; first < samples; first += PartialRenderer::subBlockFrames) {
                    const int n = std::min(PartialRenderer::subBlockFrames, samples - first);
                    std::fill_n(mix, n * PartialRenderer::laneGroup, 0.0f);
                    PartialRenderer::renderChunk(c, first, n, mix, nullptr, false);
                    PartialRenderer::reduceMix(mix, 1.0f, out.data() + first, n);
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    setCounters(state, overtones);
}

// The engine and its floor side by side for every path the CPU has, so each pair is measured in
// the same conditions.
const int registered = [] {
    for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512}) {
        if (!PartialRenderer::isSupported(path))
            continue;
        const std::string name = PartialRenderer::name(path);
        for (int overtones : {16, 64}) {
            for (int cycle : {64, 256}) {
                benchmark::RegisterBenchmark(("Sound/" + name).c_str(), soundOneSecond, path)
                    ->Args({overtones, cycle})
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("BareKernel/" + name).c_str(), bareKernelOneSecond, path)
                    ->Args({overtones, cycle})
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return 0;
}();

} // namespace

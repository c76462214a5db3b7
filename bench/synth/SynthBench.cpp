// Rendering cost of the synthesizer's inner loop: one second of audio from a sound with 64 playing
// voices, against a plain loop of the same number of table-lookup sine oscillators.

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sinusoid.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Voice.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Toneforge;

namespace {

constexpr int voiceCount = 64;
constexpr int sampleRate = 44100;
constexpr int cycleLength = 64;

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

void BM_SoundOneSecond(benchmark::State& state)
{
    const int overtones = int(state.range(0));
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayerToBack(std::make_shared<FixedOvertonesDefinition>(overtones));
    const std::shared_ptr<Sound> sound = definition->createSound(voiceCount);
    Context context;
    context.setSamplesPerCycle(cycleLength);
    sound->prepareForOperation(context);
    for (int v = 0; v < voiceCount; ++v)
        sound->noteOn(NoteOn(0, 36 + v, 0.8f, 1.0f), context);

    std::vector<float> out(cycleLength);
    for (auto _ : state) {
        for (int done = 0; done < sampleRate; done += cycleLength) {
            const int samples = std::min(cycleLength, sampleRate - done);
            context.setSamplesPerCycle(samples);
            sound->prepareForCycle(context);
            for (int i = 0; i < samples; ++i) {
                float frame[2] = {0.0f, 0.0f};
                sound->synthesizeOneSample(frame, context);
                out[size_t(i)] = frame[0];
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    setCounters(state, overtones);
}

// The reference: the same number of oscillators as a plain structure-of-arrays loop with a phase
// wrap and an interpolated lookup in the same table, summed into one output.
void BM_PlainTableOscillators(benchmark::State& state)
{
    const int overtones = int(state.range(0));
    const size_t count = size_t(voiceCount) * size_t(overtones);
    std::vector<float> phase(count), omega(count), amplitude(count);
    for (int v = 0; v < voiceCount; ++v) {
        const float fundamental = NoteOn::keyToFrequencyI(36 + v, 440.0f);
        for (int i = 0; i < overtones; ++i) {
            const size_t k = size_t(v) * size_t(overtones) + size_t(i);
            omega[k] = overtoneFrequency(fundamental, i) * 512.0f / float(sampleRate);
            amplitude[k] = 1.0f / float(i + 1);
            phase[k] = float(k % 512);
        }
    }
    const float* table = Sinusoid::m_sinusoidTable;
    std::vector<float> out(cycleLength);
    for (auto _ : state) {
        for (int done = 0; done < sampleRate; done += cycleLength) {
            const int samples = std::min(cycleLength, sampleRate - done);
            for (int s = 0; s < samples; ++s) {
                float sum = 0.0f;
                for (size_t k = 0; k < count; ++k) {
                    float p = phase[k] + omega[k];
                    p -= p >= 512.0f ? 512.0f : 0.0f;
                    phase[k] = p;
                    const int index = int(p);
                    const float t = p - float(index);
                    sum += ((1.0f - t) * table[index] + t * table[index + 1]) * amplitude[k];
                }
                out[size_t(s)] = sum;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    setCounters(state, overtones);
}

} // namespace

BENCHMARK(BM_SoundOneSecond)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableOscillators)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

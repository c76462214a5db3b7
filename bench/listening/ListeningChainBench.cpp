// What listening costs the audio thread: a bundled score rendered by the example synthesizer is
// fed in 256-frame blocks through what the game runs on every microphone block, and each block
// is timed. Reported as shares of the block's own duration (256 / 44100 s = 5.8 ms), the mean and
// the 99th percentile over the rendering. The floor is the bare transform the driver makes per
// block: a 4096-point Hann-windowed FFT every 256 frames.

#include <Hearken/ClickDetector1.h>
#include <Hearken/MatchScoreToFFT.h>
#include <Hearken/PitchDetector.h>

#include <Signalry/AnalysisWindow.h>
#include <Signalry/FFT.h>
#include <Signalry/FFTDriver.h>
#include <Signalry/LevelProblemDetector.h>

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/ScoreFile.h>
#include <ScorePlayer/SongRenderer.h>

#include <Scorebase/Song.h>
#include <Scorebase/TimedNotes.h>
#include <Voicebook/InstrumentId.h>

#include <Toneforge/Synthesizer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int blockFrames = 256;
constexpr float sampleRate = 44100.0f;
constexpr double blockSeconds = blockFrames / double(sampleRate);

struct Rendering
{
    std::shared_ptr<Scorebase::Song> song;
    std::vector<float> samples;
};

// The violin melody as the example orchestra plays it; no samples when the score cannot be read.
const Rendering& rendered()
{
    static const Rendering rendering = [] {
        Rendering out;
        QString error;
        out.song = ScorePlayer::ScoreFile::load(QStringLiteral(KORV_SCORES_DIR "/violin-melody.musicxml"), &error);
        if (!out.song)
            return out;
        const std::shared_ptr<Toneforge::Synthesizer> synthesizer = ScorePlayer::ExampleOrchestra::seat(*out.song);
        const auto collect = [&out](const float* samples, int count) {
            out.samples.insert(out.samples.end(), samples, samples + count);
            return true;
        };
        // A rendering that stopped half-way is no melody to measure on.
        if (ScorePlayer::SongRenderer::render(out.song, *synthesizer, collect) < 0)
            out.samples.clear();
        return out;
    }();
    return rendering;
}

const std::vector<float>& rendering()
{
    return rendered().samples;
}

// Per-block durations in seconds to the counters: mean and 99th percentile as percent of a block.
void report(benchmark::State& state, std::vector<double>& durations)
{
    if (durations.empty())
        return;
    const double mean = std::accumulate(durations.begin(), durations.end(), 0.0) / double(durations.size());
    const size_t p99 = std::min(durations.size() - 1, size_t(double(durations.size()) * 0.99));
    std::nth_element(durations.begin(), durations.begin() + std::ptrdiff_t(p99), durations.end());
    state.counters["mean_pct_of_block"] = 100.0 * mean / blockSeconds;
    state.counters["p99_pct_of_block"] = 100.0 * durations[p99] / blockSeconds;
    state.counters["blocks"] = double(durations.size());
}

template <typename Step>
void timeBlocks(benchmark::State& state, const std::vector<float>& samples, Step&& step)
{
    std::vector<double> durations;
    durations.reserve(samples.size() / blockFrames * size_t(state.max_iterations));
    for (auto _ : state) {
        for (size_t at = 0; at + blockFrames <= samples.size(); at += blockFrames) {
            const auto begin = std::chrono::steady_clock::now();
            step(samples.data() + at, std::int64_t(at));
            durations.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        }
    }
    report(state, durations);
}

// A click as the game's metronome plays it, every half second: A4 and its harmonics.
Hearken::ClickDetector::ClickInfo clickAt(std::int64_t start)
{
    Hearken::ClickDetector::ClickInfo info;
    info.key = 69;
    info.startSample = start;
    info.overtoneCount = Hearken::ClickDetector::maxOvertones;
    for (int h = 0; h < info.overtoneCount; ++h) {
        info.frequencies[size_t(h)] = 440.0f * float(h + 1);
        info.amplitudes[size_t(h)] = 1.0f / float(h + 1);
    }
    return info;
}

// The bare transform at the driver's size and hop: one windowed 4096-point FFT per block.
void BareTransformPerBlock(benchmark::State& state)
{
    const std::vector<float>& samples = rendering();
    if (samples.empty()) {
        state.SkipWithError("the score could not be rendered");
        return;
    }
    Signalry::FFT fft;
    if (!fft.prepare(4096, false)) {
        state.SkipWithError("no transform");
        return;
    }
    Signalry::AnalysisWindow window;
    window.setWindowFunction(Signalry::AnalysisWindow::Hann);
    window.resize(4096);
    std::vector<float> frame(4096, 0.0f);
    std::vector<std::complex<float>> spectrum(size_t(fft.binCount()));
    float sum = 0.0f;
    timeBlocks(state, samples, [&](const float* block, std::int64_t at) {
        const std::int64_t first = std::max<std::int64_t>(0, at + blockFrames - 4096);
        const std::int64_t count = at + blockFrames - first;
        std::copy_n(samples.data() + first, count, frame.data() + (4096 - count));
        window.apply(frame.data(), frame.data());
        fft.forward(frame.data(), spectrum.data());
        sum += std::abs(spectrum[100]) + block[0];
    });
    benchmark::DoNotOptimize(sum);
}

// What runs per microphone block: the level-problem detector and the FFT driver with the click
// detector on it (clicks every half second); from argument 1 on the pitch detector as well, and
// with argument 2 the score matcher on the driver, following the melody's own score.
void ListeningChainPerBlock(benchmark::State& state)
{
    const std::vector<float>& samples = rendering();
    if (samples.empty()) {
        state.SkipWithError("the score could not be rendered");
        return;
    }
    const bool withPitch = state.range(0) >= 1;
    const bool withMatcher = state.range(0) >= 2;
    Signalry::LevelProblemDetector levels;
    levels.setSampleRate(sampleRate);
    auto driver = std::make_shared<Signalry::FFTDriver>();
    if (!driver->prepare(sampleRate, 0.08f)) {
        state.SkipWithError("no driver");
        return;
    }
    auto clicks = std::make_shared<Hearken::ClickDetector1>();
    clicks->setExternalFFT(driver);
    clicks->prepare(sampleRate, 3);
    Hearken::PitchDetector pitch(180.0f, 3500.0f); // the violin's range
    if (withPitch && !pitch.prepare(sampleRate)) {
        state.SkipWithError("no pitch detector");
        return;
    }
    Scorebase::TimedNotes notes;
    auto matcher = std::make_shared<Hearken::MatchScoreToFFT>();
    if (withMatcher) {
        const std::shared_ptr<Scorebase::Song>& song = rendered().song;
        notes.prepare(song->track(0), song->timing(), -1, Voicebook::InstrumentId());
        Hearken::MatchScoreToFFT::Settings settings;
        settings.instrument = notes.instrument();
        if (!matcher->initialize(driver, notes, settings)) {
            state.SkipWithError("no matcher");
            return;
        }
    }
    const std::int64_t clickInterval = std::int64_t(sampleRate / 2);
    std::int64_t nextClick = 0;
    std::int64_t offset = 0; // the sample count goes on across iterations, as a game's does
    timeBlocks(state, samples, [&](const float* block, std::int64_t at) {
        const std::int64_t now = offset + at;
        if (now >= nextClick) {
            clicks->addClickInfo(clickAt(nextClick));
            nextClick += clickInterval;
        }
        levels.process(block, blockFrames);
        if (withPitch)
            pitch.process(block, blockFrames);
        if (withMatcher)
            matcher->updateTime(double(at) / sampleRate);
        driver->input(block, blockFrames);
        if (at + 2 * blockFrames > std::int64_t(samples.size()))
            offset += at + blockFrames;
    });
    state.counters["clicks_measured"] = clicks->measuredDelayCount();
}

} // namespace

BENCHMARK(BareTransformPerBlock)->Unit(benchmark::kMillisecond);
// One pass: the matcher follows the song clock, which must not run backwards.
BENCHMARK(ListeningChainPerBlock)->Arg(0)->Arg(1)->Arg(2)->ArgName("parts")->Iterations(1)->Unit(benchmark::kMillisecond);

// A bundled score rendered offline as playscore renders it: the piano piece (two staves) played by
// the sequencer into the example synthesizer. Reports the real-time factor, seconds of music per
// second of computing.

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/ScoreFile.h>
#include <ScorePlayer/SongRenderer.h>

#include <Scorebase/Song.h>

#include <Toneforge/Synthesizer.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdint>

using ScorePlayer::SongRenderer;

namespace {

void RenderPianoScoreOffline(benchmark::State& state)
{
    QString error;
    const std::shared_ptr<Scorebase::Song> song
        = ScorePlayer::ScoreFile::load(QStringLiteral(KORV_SCORES_DIR "/piano-waltz.musicxml"), &error);
    if (!song) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const std::shared_ptr<Toneforge::Synthesizer> synthesizer = ScorePlayer::ExampleOrchestra::seat(*song);
    double renderedSeconds = 0.0;
    double computingSeconds = 0.0;
    float sum = 0.0f;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const std::int64_t frames = SongRenderer::render(song, *synthesizer, [&sum](const float* samples, int count) {
            sum += samples[count - 1];
            return true;
        });
        computingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        renderedSeconds += double(frames) / SongRenderer::sampleRate;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["realtime_factor"] = renderedSeconds / computingSeconds;
    state.counters["song_seconds"] = double(SongRenderer::frameCount(*song)) / SongRenderer::sampleRate;
}

// The same rendering written to a WAV file, as playscore does: the difference to the one above is
// what the file costs.
void RenderPianoScoreToFile(benchmark::State& state)
{
    QString error;
    const std::shared_ptr<Scorebase::Song> song
        = ScorePlayer::ScoreFile::load(QStringLiteral(KORV_SCORES_DIR "/piano-waltz.musicxml"), &error);
    QTemporaryDir folder;
    if (!song || !folder.isValid()) {
        state.SkipWithError(song ? "no temporary folder" : qPrintable(error));
        return;
    }
    const std::shared_ptr<Toneforge::Synthesizer> synthesizer = ScorePlayer::ExampleOrchestra::seat(*song);
    const QString path = folder.filePath(QStringLiteral("waltz.wav"));
    for (auto _ : state) {
        if (!SongRenderer::renderToFile(song, *synthesizer, path))
            state.SkipWithError("the rendering failed");
    }
    state.counters["realtime_factor"]
        = benchmark::Counter(double(SongRenderer::frameCount(*song)) / SongRenderer::sampleRate,
            benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(RenderPianoScoreOffline)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderPianoScoreToFile)->Unit(benchmark::kMillisecond);

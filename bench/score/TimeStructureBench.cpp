// Conversions between song time and seconds over a long song with many tempo changes: the game
// converts its audio clock on every block (a clock that moves on), editors and layout jump around.

#include <Scorebase/SongTimeStructure.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using Scorebase::SongTime;
using Scorebase::SongTimeStructure;

namespace {

constexpr int barCount = 2000;
constexpr int sectionCount = 200;
constexpr size_t lookupCount = 4096; // a power of two, for cheap wrapping

// 2,000 bars of 4/4 and 3/4 with a tempo section every ten bars; every fourth section is a ramp.
const SongTimeStructure& longSong()
{
    static const SongTimeStructure structure = [] {
        SongTimeStructure s;
        std::vector<Scorebase::TimeSignature> signatures;
        for (int bar = 0; bar < barCount; ++bar)
            signatures.emplace_back(bar % 7 == 6 ? 3 : 4, 4);
        s.setTimeSignatures(signatures);
        for (int i = 0; i < sectionCount; ++i) {
            const SongTime start(i * (barCount / sectionCount), 0.0f);
            if (i % 4 == 3)
                s.addTempo(SongTimeStructure::SectionTempo(start, SongTimeStructure::TempoRitardando, false));
            else
                s.addTempo(SongTimeStructure::SectionTempo(start, 60.0f + float((i * 37) % 120)));
        }
        (void)s.rebuildBeatList(); // setTimeSignatures kept only the bars that fit
        return s;
    }();
    return structure;
}

std::vector<SongTime> randomSongTimes()
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> bar(0, barCount - 1);
    std::uniform_real_distribution<float> position(0.0f, 12.0f);
    std::vector<SongTime> times;
    for (size_t i = 0; i < lookupCount; ++i)
        times.emplace_back(bar(random), position(random));
    return times;
}

std::vector<double> randomSeconds(const SongTimeStructure& structure)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<double> seconds(0.0, structure.songDurationSeconds());
    std::vector<double> result;
    for (size_t i = 0; i < lookupCount; ++i)
        result.push_back(seconds(random));
    return result;
}

void songTimeToSecondsSequential(benchmark::State& state)
{
    const SongTimeStructure& structure = longSong();
    SongTime t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(structure.songTimeToSeconds(t));
        // About one audio block at a moderate tempo.
        t.sixteenth += 0.1f;
        if (t.sixteenth >= 12.0f) {
            t.sixteenth = 0.0f;
            t.bar = t.bar + 1 == barCount ? 0 : t.bar + 1;
        }
    }
}

void songTimeToSecondsRandom(benchmark::State& state)
{
    const SongTimeStructure& structure = longSong();
    const std::vector<SongTime> times = randomSongTimes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(structure.songTimeToSeconds(times[i]));
        i = (i + 1) & (lookupCount - 1);
    }
}

void secondsToSongTimeSequential(benchmark::State& state)
{
    SongTimeStructure structure = longSong();
    const double duration = structure.songDurationSeconds();
    const double block = 512.0 / 44100.0;
    double clock = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(structure.secondsToSongTime(clock));
        clock += block;
        if (clock >= duration)
            clock = 0.0;
    }
}

void secondsToSongTimeRandom(benchmark::State& state)
{
    SongTimeStructure structure = longSong();
    const std::vector<double> seconds = randomSeconds(structure);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(structure.secondsToSongTime(seconds[i]));
        i = (i + 1) & (lookupCount - 1);
    }
}

} // namespace

BENCHMARK(songTimeToSecondsSequential);
BENCHMARK(songTimeToSecondsRandom);
BENCHMARK(secondsToSongTimeSequential);
BENCHMARK(secondsToSongTimeRandom);

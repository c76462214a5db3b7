// The cost of a game-state change on the audio thread: making it and posting it to the queue, with
// the change from the queue's pool against one from std::make_shared. The GUI side takes all queued
// changes every 64 posts and releases them, as a frame does, so pool blocks come back.

#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStatePoints.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Playfield;

namespace {

constexpr int postsPerFrame = 64;

template <bool pooled>
void postAndTake(benchmark::State& state)
{
    GameStateChangeFifo fifo(4 * postsPerFrame);
    std::vector<std::shared_ptr<GameStateChange>> taken;
    taken.reserve(postsPerFrame);
    int index = 0;
    for (auto _ : state) {
        for (int i = 0; i < postsPerFrame; ++i, ++index) {
            if constexpr (pooled)
                fifo.addChange(fifo.make<GameStatePoints>(0.01 * index, index, 0.5f, float(index)));
            else
                fifo.addChange(std::make_shared<GameStatePoints>(0.01 * index, index, 0.5f, float(index)));
        }
        fifo.takeAllChanges(taken);
        benchmark::DoNotOptimize(taken.data());
        taken.clear();
    }
    state.SetItemsProcessed(state.iterations() * postsPerFrame);
    state.counters["heapFallbacks"] = fifo.heapFallbackCount();
}

void BM_PostPooledChange(benchmark::State& state)
{
    postAndTake<true>(state);
}

void BM_PostMakeSharedChange(benchmark::State& state)
{
    postAndTake<false>(state);
}

} // namespace

BENCHMARK(BM_PostPooledChange);
BENCHMARK(BM_PostMakeSharedChange);

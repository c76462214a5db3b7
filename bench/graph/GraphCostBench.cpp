#include "GraphBenchHarness.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Copies its input to its output: all the cost left is the graph's own.
class PassThrough : public Audioweave::Module
{
public:
    bool prepare(int& inputs, int& outputs) override
    {
        inputs = outputs = 1;
        return true;
    }
    void process(float** in, float** out, int frames, const Audioweave::CallbackTime&) override
    {
        std::memcpy(out[0], in[0], sizeof(float) * static_cast<std::size_t>(frames));
    }
};

// Eight pass-through modules in a chain from the input collector; the last one is an end item, so
// its output is mixed into the device output as a game's would be.
void GraphOfEightPassThroughModules(benchmark::State& state)
{
    const int blockFrames = static_cast<int>(state.range(0));
    GraphBench::PumpedGraph graph(blockFrames);
    QByteArray source = Audioweave::DSPNetwork::inCollectId();
    for (int index = 0; index < 8; ++index) {
        auto module = std::make_shared<PassThrough>();
        Audioweave::DSPNetwork::Item item(index == 7);
        item.setModule(module);
        item.addConnection(Audioweave::DSPNetwork::NewConnection(source, module->id()));
        graph.add(item);
        source = module->id();
    }
    for (auto _ : state)
        graph.pump();
    const double blockSeconds = static_cast<double>(blockFrames) / Audioweave::DSPNetwork::framesPerSecond;
    state.counters["block_ns"] = blockSeconds * 1e9;
    // The time column is the graph's cost per block; beside it the block's duration and the part of
    // that duration, in percent, the graph itself takes.
    const auto perBlock = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["percent_of_block"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds / 100.0, perBlock);
}
BENCHMARK(GraphOfEightPassThroughModules)->Arg(64)->Arg(256)->Arg(512)->Arg(1024);

} // namespace

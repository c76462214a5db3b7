// Cost of what the filter bench does on every change and every paint: one design, and one response
// evaluation per pixel column of a 900-pixel view, for the largest filter the bench can ask for
// (the Chebyshev band-pass of order 40, 80 poles and 80 zeros) and smaller ones.

#include <Sieve/Design.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using Sieve::IIR::Design;
using Sieve::IIR::FilterParameters;

namespace {

constexpr float w = float(1000.0 * std::numbers::pi / 22050.0);

void DesignChebyshevBandPass(benchmark::State& state)
{
    const unsigned order = unsigned(state.range(0));
    for (auto _ : state) {
        FilterParameters<float> P;
        benchmark::DoNotOptimize(Design<float>::bandPass(Sieve::IIR::ChebyshevI, 0.9f * w, 1.1f * w, order, P, -3.0f));
        benchmark::DoNotOptimize(P.poles().data());
    }
}
BENCHMARK(DesignChebyshevBandPass)->Arg(4)->Arg(12)->Arg(40);

// One paint's worth: 901 frequencies from 20 Hz to 22050 Hz on the logarithmic axis.
void ResponseOfOnePaint(benchmark::State& state)
{
    FilterParameters<float> P;
    if (!Design<float>::bandPass(Sieve::IIR::ChebyshevI, 0.9f * w, 1.1f * w, unsigned(state.range(0)), P, -3.0f)) {
        state.SkipWithError("design refused");
        return;
    }
    constexpr int columns = 901;
    for (auto _ : state) {
        float maximum = 0.0f;
        for (int i = 0; i < columns; ++i) {
            const float f = 20.0f * std::exp(float(i) / (columns - 1) * std::log(22050.0f / 20.0f));
            maximum = std::max(maximum, P.amplitudeResponseWithoutGainFactor(float(f * 2.0 * std::numbers::pi / 44100.0)));
        }
        benchmark::DoNotOptimize(maximum);
    }
    state.SetItemsProcessed(state.iterations() * columns);
}
BENCHMARK(ResponseOfOnePaint)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);

} // namespace

/*
 * Makes band-limited noise that repeats without a seam. createLoopingNoiseInBand() gives each bin
 * in the band the same strength and a random phase, and an inverse FFT turns them into samples.
 * Each bin completes whole cycles within the length, so the end runs on into the start. The band
 * limits are fractions of the Nyquist frequency.
 */
#include <Signalry/NoiseGenerator.h>

#include <Basalt/Trace.h>

#include <Signalry/FFT.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace Signalry {

namespace {

constexpr std::uint64_t defaultSeed = 0x6e6f697365ULL;

struct BinRange
{
    int first = 0;
    int last = -1;
};

// The bins strictly between DC and Nyquist whose frequency lies inside the band; the bin nearest
// the band's centre when none does.
BinRange binsInBand(int length, float low, float high)
{
    const int nyquistBin = length / 2;
    const double binsPerUnit = length / 2.0; // a fraction of 1 is the Nyquist frequency
    BinRange range;
    // With length 1000, a band from 0.25 to 0.5 gives bins 125 to 250. With length 16, a band from
    // 0.26 to 0.36 spans 2.08 to 2.88 and holds no whole bin, so its centre 2.48 selects bin 2.
    range.first = std::max(1, int(std::ceil(low * binsPerUnit)));
    range.last = std::min(nyquistBin - 1, int(std::floor(high * binsPerUnit)));
    if (range.first > range.last) {
        const int centre = int(std::lround((low + high) * 0.5 * binsPerUnit));
        // The inner max keeps the bounds in order, as std::clamp requires, for lengths 2 and 3.
        range.first = range.last = std::clamp(centre, 1, std::max(1, nyquistBin - 1));
    }
    return range;
}

} // namespace

NoiseGenerator::NoiseGenerator()
    : m_random(defaultSeed)
{ }

std::vector<float> NoiseGenerator::createLoopingNoiseInBand(int length, float low, float high, double seed)
{
    // The negated comparisons also reject NaN.
    if (length < 2 || !(low >= 0.0f) || !(high <= 1.0f) || !(low < high)) {
        Basalt::Trace::error(
            "NoiseGenerator::createLoopingNoiseInBand # Invalid band %f to %f for %d samples", low, high, length);
        return {};
    }
    // A negative seed continues the current random sequence; others restart it, with their
    // fraction dropped.
    if (seed >= 0.0)
        m_random.seed(std::uint64_t(seed));

    const int binCount = length / 2 + 1;
    fftwf_complex* spectrum = fftwf_alloc_complex(size_t(binCount));
    std::vector<float> samples(size_t(length), 0.0f);
    std::fill(spectrum[0], spectrum[0] + 2 * binCount, 0.0f);

    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> lock(FFT::plannerMutex());
        plan = fftwf_plan_dft_c2r_1d(length, spectrum, samples.data(), FFTW_ESTIMATE);
    }
    if (!plan) {
        fftwf_free(spectrum);
        Basalt::Trace::error("NoiseGenerator::createLoopingNoiseInBand # No transform for %d samples", length);
        return {};
    }
    const BinRange bins = binsInBand(length, low, high);
    for (int bin = bins.first; bin <= bins.last; ++bin) {
        const double phase = m_random.rand01() * 2.0 * std::numbers::pi;
        spectrum[bin][0] = float(std::cos(phase));
        spectrum[bin][1] = float(std::sin(phase));
    }
    // The result is not normalized, so its level grows with the number of bins in the band.
    fftwf_execute(plan);
    {
        std::lock_guard<std::mutex> lock(FFT::plannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(spectrum);
    return samples;
}

} // namespace Signalry

/*
 * Builds a table of spectral magnitudes, one row per frame and one column per bin, and finds peaks
 * in it. calculate() replaces the whole table, using an FFT and a window that the caller has
 * prepared with equal sizes. The peak searches find the strongest bin near a position and then
 * refine it with its two neighbours. Row pointers from frame() last until the next calculate().
 */
#include <Signalry/Spectrogram.h>

#include <Signalry/AnalysisWindow.h>
#include <Signalry/FFT.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace Signalry {

namespace {

// Keeps the logarithms finite for bins without energy.
constexpr float tiny = 1e-30f;

} // namespace

bool Spectrogram::calculate(const std::vector<float>& samples, int hop, FFT& fft, const AnalysisWindow& window,
                            bool normalize)
{
    // The old table is dropped before the checks, so a failed call leaves an empty spectrogram.
    m_magnitudes.clear();
    m_frameCount = 0;
    m_size = 0;
    m_binCount = 0;
    m_hop = 0;
    if (hop < 1 || !fft.isPrepared() || fft.size() != window.size()) {
        Basalt::Trace::error("Spectrogram::calculate # Invalid setup: hop %d, FFT size %d, window size %d", hop,
                             fft.size(), window.size());
        return false;
    }
    const int size = fft.size();
    const int bins = fft.binCount();
    const size_t count = samples.size();
    // Rounds up, so each multiple of hop inside the signal starts a frame: 1000 samples with hop
    // 256 give 4, at 0, 256, 512 and 768. No start reaches the end, so count - start below cannot
    // wrap round. An empty signal gives no frames and still succeeds.
    const int frames = int((count + size_t(hop) - 1) / size_t(hop));
    m_size = size;
    m_hop = hop;
    m_binCount = bins;
    m_frameCount = frames;
    m_magnitudes.resize(size_t(frames) * size_t(bins));

    std::vector<float> frame(static_cast<size_t>(size));
    std::vector<std::complex<float>> spectrum(static_cast<size_t>(bins));
    const float scale = normalize ? 1.0f / float(size) : 1.0f;
    for (int k = 0; k < frames; ++k) {
        const size_t start = size_t(k) * size_t(hop);
        const size_t available = std::min(size_t(size), count - start);
        std::copy_n(samples.begin() + std::ptrdiff_t(start), available, frame.begin());
        // The buffer still holds the previous frame, so the part past the signal's end has to be
        // zeroed.
        std::fill(frame.begin() + std::ptrdiff_t(available), frame.end(), 0.0f);
        window.apply(frame.data(), frame.data());
        fft.forward(frame.data(), spectrum.data());
        float* out = m_magnitudes.data() + size_t(k) * size_t(bins);
        for (int b = 0; b < bins; ++b)
            out[b] = std::abs(spectrum[size_t(b)]) * scale;
    }
    return true;
}

float Spectrogram::frequencyToBin(float frequency, float sampleRate) const
{
    return sampleRate > 0.0f ? frequency * float(m_size) / sampleRate : 0.0f;
}

float Spectrogram::binToFrequency(float bin, float sampleRate) const
{
    return m_size > 0 ? bin * sampleRate / float(m_size) : 0.0f;
}

const float* Spectrogram::frame(int index) const
{
    if (index < 0 || index >= m_frameCount)
        return nullptr;
    return m_magnitudes.data() + size_t(index) * size_t(m_binCount);
}

float Spectrogram::magnitude(int frameIndex, int bin) const
{
    const float* values = frame(frameIndex);
    if (!values || bin < 0 || bin >= m_binCount)
        return 0.0f;
    return values[bin];
}

// Fits a parabola through the logarithms of three neighbouring bins and returns its top. For the
// values 1, e^2 and e the logarithms are 0, 2 and 1 and the curvature is -3, so the top lies 1/6
// of a bin to the right with a magnitude of about 7.70 instead of 7.39.
Spectrogram::Peak Spectrogram::refinePeak(float left, float centre, float right)
{
    const float l = std::log(std::max(left, tiny));
    const float c = std::log(std::max(centre, tiny));
    const float r = std::log(std::max(right, tiny));
    const float curvature = l - 2.0f * c + r;
    // Three equal values or a valley have no top, so the centre is kept.
    if (!(curvature < 0.0f))
        return {0.0f, std::max(centre, 0.0f)};
    // A neighbour can be higher than the centre at the edge of a search range; the limit keeps the
    // result within half a bin even then.
    const float offset = std::clamp(0.5f * (l - r) / curvature, -0.5f, 0.5f);
    const float peak = c - 0.25f * (l - r) * offset;
    return {offset, std::max(0.0f, std::exp(peak))};
}

int Spectrogram::strongestBinNear(float bin, int frameIndex, int width) const
{
    const float* values = frame(frameIndex);
    if (!values || !std::isfinite(bin) || bin < 0.0f || bin > float(m_binCount - 1))
        return -1;
    const int centre = int(std::lround(bin));
    const int reach = std::max(0, width);
    const int first = std::max(0, centre - reach);
    const int last = std::min(m_binCount - 1, centre + reach);
    // Starting at the centre with a strict comparison lets the centre win ties.
    int best = centre;
    for (int b = first; b <= last; ++b) {
        if (values[b] > values[best])
            best = b;
    }
    return values[best] > 0.0f ? best : -1;
}

float Spectrogram::findLocalMaximum(float bin, int frameIndex, int width) const
{
    const int best = strongestBinNear(bin, frameIndex, width);
    if (best < 0)
        return bin;
    if (best == 0 || best == m_binCount - 1)
        return float(best);
    const float* values = frame(frameIndex);
    return float(best) + refinePeak(values[best - 1], values[best], values[best + 1]).offset;
}

// Returns the refined magnitude itself, not its square, and 0 when no bin above zero is found.
float Spectrogram::peakEnergyNear(float bin, int frameIndex, int width) const
{
    const int best = strongestBinNear(bin, frameIndex, width);
    if (best < 0)
        return 0.0f;
    const float* values = frame(frameIndex);
    if (best == 0 || best == m_binCount - 1)
        return values[best];
    return refinePeak(values[best - 1], values[best], values[best + 1]).magnitude;
}

} // namespace Signalry

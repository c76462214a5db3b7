#pragma once

#include <Hearken/FFTPeakHistory.h>
#include <Signalry/FFTFrame.h>
#include <Signalry/FFTHistory.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace HearkenUITest {

constexpr float sampleRate = 44100.0f;
constexpr int fftSize = 512; // 257 bins, 86.13 Hz apart
constexpr int hopFrames = 441; // 100 FFT samples per second

// Whether any pixel of the 3 x 3 block around (x, y) is near the colour: antialiased lines on
// whole coordinates spread over two pixels.
inline bool nearAround(const QImage& image, int x, int y, QColor colour, int tolerance = 30)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!image.valid(x + dx, y + dy))
                continue;
            const QColor c = image.pixelColor(x + dx, y + dy);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

inline std::shared_ptr<Signalry::FFTHistory> emptyHistory()
{
    return std::make_shared<Signalry::FFTHistory>(sampleRate, fftSize, hopFrames);
}

// Appends a sample with exactly these magnitudes (padded with zeros to the bin count) and a time
// buffer that ramps, so window drawings have something to show.
inline void appendSample(Signalry::FFTHistory& history, std::vector<float> magnitudes,
    std::vector<float> raw = {})
{
    const int bins = history.binCount();
    magnitudes.resize(size_t(bins), 0.0f);
    raw.resize(size_t(history.fftSize()), 0.0f);
    std::vector<std::complex<float>> spectrum(static_cast<size_t>(bins));
    for (int b = 0; b < bins; ++b)
        spectrum[size_t(b)] = magnitudes[size_t(b)] * float(history.fftSize());
    Signalry::FFTFrame frame;
    frame.index = history.sampleCount();
    frame.size = history.fftSize();
    frame.hop = history.hop();
    frame.binCount = bins;
    frame.sampleRate = history.sampleRate();
    frame.endSample = (frame.index + 1) * frame.hop;
    frame.raw = raw.data();
    frame.windowed = raw.data();
    frame.spectrum = spectrum.data();
    frame.magnitudes = magnitudes.data();
    frame.spectrumMax = *std::max_element(magnitudes.begin(), magnitudes.end());
    history.append(frame);
}

// Samples with one bright bin: a steady tone.
inline std::shared_ptr<Signalry::FFTHistory> toneHistory(int samples, int bin, float level = 50.0f)
{
    auto history = emptyHistory();
    for (int k = 0; k < samples; ++k) {
        std::vector<float> magnitudes(size_t(bin + 1), 0.01f);
        magnitudes[size_t(bin)] = level;
        appendSample(*history, magnitudes);
    }
    return history;
}

inline std::vector<float> sine(float hz, float seconds, float amplitude = 0.5f)
{
    std::vector<float> out(size_t(seconds * sampleRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * float(i) / sampleRate);
    return out;
}

// A sweep from one frequency to another, with a phase that follows the instantaneous frequency.
inline std::vector<float> chirp(float from, float to, float seconds, float amplitude = 0.5f)
{
    std::vector<float> out(size_t(seconds * sampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double hz = from + (to - from) * t / seconds;
        phase += 2.0 * std::numbers::pi * hz / sampleRate;
        out[i] = amplitude * float(std::sin(phase));
    }
    return out;
}

inline std::shared_ptr<Signalry::FFTHistory> analysed(const std::vector<float>& signal)
{
    return Signalry::FFTHistory::analyze(signal, sampleRate, 2048.0f / sampleRate, hopFrames);
}

// A pitch track for a history: the frequency of each sample, 0 for unvoiced.
inline std::shared_ptr<Hearken::FFTPeakHistory> peakHistory(const std::vector<float>& track,
    const Signalry::FFTHistory& history)
{
    auto peaks = std::make_shared<Hearken::FFTPeakHistory>();
    for (const float hz : track) {
        Hearken::FFTPeakSample sample;
        sample.estimate.frequency = hz;
        if (hz > 0.0f) {
            const float bin = history.frequencyToBin(hz);
            sample.peaks.push_back({int(bin), bin});
        }
        peaks->append(sample);
    }
    return peaks;
}

} // namespace HearkenUITest

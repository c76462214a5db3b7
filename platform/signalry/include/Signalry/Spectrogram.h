#pragma once

#include <Signalry/signalry_export.h>

#include <vector>

namespace Signalry {

class AnalysisWindow;
class FFT;

// The magnitude spectra of a whole signal, frame after frame. Frame k covers the samples k * hop
// to k * hop + size - 1, taken as 0 past the end of the signal; there is a frame for every hop
// that starts inside the signal.
class SIGNALRY_EXPORT Spectrogram
{
public:
    Spectrogram() = default;

    // Computes every frame with the FFT (prepared for the window's size) and the window. With
    // normalize the magnitudes are divided by the size, so a sine of amplitude a under the Hann
    // window peaks at a / 4. False, with an error trace, for a hop below 1, an unprepared FFT or
    // a window of another size; the spectrogram is then empty.
    [[nodiscard]] bool calculate(const std::vector<float>& samples, int hop, FFT& fft, const AnalysisWindow& window,
                                 bool normalize);

    int frameCount() const { return m_frameCount; }
    int frequencyBinCount() const { return m_binCount; }
    int fftSize() const { return m_size; }
    int hop() const { return m_hop; }

    // Fractional bins of the last calculated size (frequency * size / rate).
    float frequencyToBin(float frequency, float sampleRate) const;
    float binToFrequency(float bin, float sampleRate) const;

    // The magnitudes of one frame (frequencyBinCount() values), or null outside the frames.
    const float* frame(int index) const;
    // One magnitude; 0 outside the frames or bins.
    float magnitude(int frame, int bin) const;

    // The fractional bin of the largest peak within width bins of bin in the frame, refined
    // between bins by a parabola through the log magnitudes. Outside the frames or bins, or in a
    // frame without energy there, bin comes back unchanged.
    float findLocalMaximum(float bin, int frame, int width) const;
    // The magnitude of that peak at its refined position, never negative; 0 outside the frames or
    // bins.
    float peakEnergyNear(float bin, int frame, int width) const;

    // The refinement of a peak at integer bin peakBin given its neighbours' magnitudes: the offset
    // (-0.5 to 0.5) and the magnitude at it. Shared with the streaming analyses.
    struct Peak
    {
        float offset = 0.0f;
        float magnitude = 0.0f;
    };
    static Peak refinePeak(float left, float centre, float right);

private:
    int strongestBinNear(float bin, int frame, int width) const;

    int m_size = 0;
    int m_hop = 0;
    int m_binCount = 0;
    int m_frameCount = 0;
    std::vector<float> m_magnitudes;
};

} // namespace Signalry

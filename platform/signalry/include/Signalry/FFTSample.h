#pragma once

#include <Signalry/signalry_export.h>

#include <vector>

namespace Signalry {

struct FFTFrame;

// One frame of an FFT history, copied out of the driver so it lives on: its magnitude spectrum
// (|X| / N per bin), the input frame and the windowed frame as its two time buffers, and as second
// spectrum the frame's autocorrelation (normalised to 1 at lag 0), packed in pairs: pair i holds
// the lags 2i and 2i + 1, so it stands for a period of 2i samples.
class SIGNALRY_EXPORT FFTSample
{
public:
    FFTSample() = default;
    // autocorrelation: size values for lags 0 to size - 1 (may be empty).
    FFTSample(int index, const FFTFrame& frame, std::vector<float> autocorrelation);

    int index() const { return m_index; }
    const std::vector<float>& magnitudes() const { return m_magnitudes; }
    float spectrumMax() const { return m_spectrumMax; }
    // The pairs of the second spectrum, first then second value of each pair.
    const std::vector<float>& spectrum2() const { return m_spectrum2; }
    float spectrum2MaxAbs() const { return m_spectrum2MaxAbs; }
    // 0: the input frame; 1: the windowed frame. Empty for another number.
    const std::vector<float>& timeBuffer(int which) const;
    double endSample() const { return m_endSample; }

private:
    int m_index = 0;
    double m_endSample = 0.0;
    float m_spectrumMax = 0.0f;
    float m_spectrum2MaxAbs = 0.0f;
    std::vector<float> m_magnitudes;
    std::vector<float> m_spectrum2;
    std::vector<float> m_raw;
    std::vector<float> m_windowed;
};

} // namespace Signalry

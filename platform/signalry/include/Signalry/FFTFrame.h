#pragma once

#include <complex>
#include <cstdint>

namespace Signalry {

// One analysis frame of a streaming transform, as a view into the buffers of the driver that made
// it: valid while the driver keeps the frame in its ring (see FFTDriver), on the thread that feeds
// the driver.
struct FFTFrame
{
    std::int64_t index = -1; // frames since prepare, from 0
    std::int64_t endSample = 0; // one past the last input sample the frame covers
    int size = 0; // samples in the frame (the transform size)
    int hop = 0; // input samples between two frames
    int binCount = 0; // size / 2 + 1
    float sampleRate = 0.0f;
    const float* raw = nullptr; // size input samples, oldest first; zeros before the first input
    const float* windowed = nullptr; // raw times the analysis window
    const std::complex<float>* spectrum = nullptr; // binCount values of the transform, unscaled
    const float* magnitudes = nullptr; // binCount values of |X| / size
    float spectrumMax = 0.0f; // the largest of the magnitudes

    // The first input sample the frame covers; negative for the frames before a full window.
    std::int64_t startSample() const { return endSample - size; }
    bool isValid() const { return index >= 0 && raw != nullptr; }
};

} // namespace Signalry

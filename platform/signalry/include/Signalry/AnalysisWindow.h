#pragma once

#include <Signalry/signalry_export.h>

#include <cstddef>
#include <vector>

namespace Signalry {

// The weights an analysis frame is multiplied with before its transform. The windows are the
// periodic forms (they repeat with the frame length), which keeps the Hann window's weights
// summing to exactly half the length: a sine of amplitude a at a bin centre then has the
// magnitude a * size / 4.
class SIGNALRY_EXPORT AnalysisWindow
{
public:
    enum Function : int { Rectangular = 0, Hann = 1, Hamming = 2, Blackman = 3 };

    AnalysisWindow() = default;

    // Recomputes the weights for size samples (a negative size is taken as 0).
    void resize(int size);
    // One of Function; another number is traced and leaves the window as it was.
    void setWindowFunction(int function);

    int size() const { return int(m_weights.size()); }
    int windowFunction() const { return m_function; }
    const float* data() const { return m_weights.data(); }
    float operator[](int i) const { return m_weights[std::size_t(i)]; }
    // The sum of the weights: what a constant of 1 becomes at bin 0.
    float sum() const { return m_sum; }

    // out[i] = in[i] * weight[i] for size() samples; in and out may be the same buffer.
    void apply(const float* in, float* out) const;

private:
    void compute();

    int m_function = Rectangular;
    float m_sum = 0.0f;
    std::vector<float> m_weights;
};

} // namespace Signalry

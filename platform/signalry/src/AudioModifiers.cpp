/*
 * Scales a signal to an RMS of sqrt(0.5), that of a full-scale sine, unless its peak would then
 * pass maxPeak; it measures first, so a refused signal stays unchanged.
 */
#include <Signalry/AudioModifiers.h>

#include <cmath>

namespace Signalry {

bool AudioModifiers::normalize(std::vector<float>& samples, float maxPeak)
{
    if (samples.empty())
        return false;
    double sumOfSquares = 0.0;
    double peak = 0.0;
    for (float sample : samples) {
        sumOfSquares += double(sample) * sample;
        peak = std::fmax(peak, std::fabs(double(sample)));
    }
    // fmax() skips NaN, so the sum is what catches non-finite samples, as well as silence.
    if (!std::isfinite(sumOfSquares) || sumOfSquares <= 0.0)
        return false;
    const double rms = std::sqrt(sumOfSquares / double(samples.size()));
    const double gain = std::sqrt(0.5) / rms;
    if (!(peak * gain <= maxPeak))
        return false;
    for (float& sample : samples)
        sample = float(sample * gain);
    return true;
}

} // namespace Signalry

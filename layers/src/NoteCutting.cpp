/*
 * Copies one note out of a recording into a silent buffer and ramps the neighbouring samples
 * linearly at both edges.
 */
#include "NoteCutting.h"

#include <algorithm>
#include <cmath>

namespace Timbrekit {

bool cutNoteWithFades(const std::vector<float>& samples, int sampleRate, double startSeconds,
    double durationSeconds, std::vector<float>& buffer)
{
    if (sampleRate <= 0)
        return false;
    const double count = double(samples.size());
    const double startSample = std::floor(double(sampleRate) * startSeconds);
    // The negated test also refuses a NaN start, which must not reach the cast to size_t.
    if (!(startSample >= 0.0 && startSample < count))
        return false;
    const size_t index = size_t(startSample);
    const double wanted = std::floor(double(sampleRate) * durationSeconds);
    // A duration that is negative or NaN gives length 0. With 1000 samples at 1000 Hz, a start at
    // 0.9 s and a duration of 0.5 s, 500 wanted samples become 100.
    const size_t length = wanted > 0.0 ? size_t(std::min(wanted, count - double(index))) : 0;
    const size_t after = samples.size() - index - length;
    const size_t fadeOut = std::min(after, size_t(0.2 * sampleRate));
    const size_t fadeIn = std::min(size_t(0.1 * sampleRate), index);
    const size_t margin = size_t(0.5 * sampleRate);

    buffer.assign(length + 2 * margin, 0.0f);
    for (size_t i = 0; i < fadeIn; ++i)
        buffer[margin - fadeIn + i] = float(i) / float(fadeIn) * samples[index - fadeIn + i];
    std::copy_n(samples.begin() + std::ptrdiff_t(index), length, buffer.begin() + std::ptrdiff_t(margin));
    for (size_t j = 0; j < fadeOut; ++j)
        buffer[margin + length + j] = float(fadeOut - j) / float(fadeOut) * samples[index + length + j];
    return true;
}

} // namespace Timbrekit

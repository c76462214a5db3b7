#include "YinEstimator.h"

#include <algorithm>
#include <cmath>

namespace Hearken {

namespace {

// Frames quieter than this (about -66 dBFS peak) are unvoiced, whatever repeats in them.
constexpr float silenceLevel = 0.0005f;
// A dip under this is taken at once; otherwise the deepest dip counts when it is under the limit.
constexpr float dipThreshold = 0.15f;
constexpr float voicedLimit = 0.4f;
constexpr float semitoneUp = 1.0594631f;

// Four running sums, so the compiler keeps the lanes apart without reassociating floats.
float dot(const float* a, const float* b, int n)
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

} // namespace

void YinEstimator::configure(float sampleRate, float lowHz, float highHz)
{
    m_sampleRate = sampleRate;
    lowHz = std::max(20.0f, lowHz / semitoneUp);
    highHz = std::min(sampleRate / 4.0f, std::max(lowHz * 2.0f, highHz * semitoneUp));
    m_minLag = std::max(2, int(std::floor(sampleRate / highHz)));
    m_maxLag = std::max(m_minLag + 2, int(std::ceil(sampleRate / lowHz)));
    // At least 20 ms of integration, so a high note is averaged over many periods.
    m_window = std::max(m_maxLag, int(0.02f * sampleRate));
    m_difference.assign(size_t(m_maxLag + 2), 0.0f);
}

YinEstimator::Result YinEstimator::estimate(const float* frame)
{
    Result result;
    const int n = frameLength();
    for (int i = 0; i < n; ++i)
        result.level = std::max(result.level, std::fabs(frame[i]));
    if (result.level < silenceLevel)
        return result;

    // d(tau) = e(0) + e(tau) - 2 r(tau), the energies of the window and of the window tau later.
    const int w = m_window;
    const float e0 = dot(frame, frame, w);
    float eTau = e0;
    float* d = m_difference.data();
    d[0] = 1.0f;
    double runningSum = 0.0;
    for (int tau = 1; tau <= m_maxLag + 1; ++tau) {
        eTau += frame[tau + w - 1] * frame[tau + w - 1] - frame[tau - 1] * frame[tau - 1];
        const float raw = std::max(0.0f, e0 + eTau - 2.0f * dot(frame, frame + tau, w));
        runningSum += raw;
        d[tau] = runningSum > 0.0 ? float(raw * tau / runningSum) : 1.0f;
    }

    int best = -1;
    for (int tau = m_minLag; tau <= m_maxLag; ++tau) {
        if (d[tau] < dipThreshold) {
            while (tau + 1 <= m_maxLag && d[tau + 1] < d[tau])
                ++tau;
            best = tau;
            break;
        }
    }
    if (best < 0) {
        best = m_minLag;
        for (int tau = m_minLag; tau <= m_maxLag; ++tau)
            if (d[tau] < d[best])
                best = tau;
        if (d[best] >= voicedLimit || best == m_minLag || best == m_maxLag)
            return result;
    }

    // Parabola through the dip and its neighbours, for a lag between samples.
    const float a = d[best - 1], b = d[best], c = d[best + 1];
    const float denominator = a - 2.0f * b + c;
    float shift = denominator > 0.0f ? 0.5f * (a - c) / denominator : 0.0f;
    shift = std::clamp(shift, -0.5f, 0.5f);
    result.frequency = m_sampleRate / (float(best) + shift);
    result.confidence = std::clamp(1.0f - b, 0.0f, 1.0f);
    return result;
}

} // namespace Hearken

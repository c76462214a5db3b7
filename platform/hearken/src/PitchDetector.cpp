/*
 * Turns a stream of samples into pitch estimates, and can do the same afterwards for a stored FFT
 * history. process writes into a ring one YIN frame long, and every m_hop samples estimate unrolls
 * it, runs the estimator and delivers the result. prepare must succeed first, since an empty ring
 * makes process and fillPeakHistory do nothing. fillPeakHistory uses its own estimator and frame,
 * so it leaves the live ones alone.
 */
#include <Hearken/PitchDetector.h>

#include "YinEstimator.h"

#include <Hearken/FFTPeakHistory.h>

#include <Basalt/Trace.h>
#include <Signalry/FFTHistory.h>
#include <Signalry/FFTSample.h>
#include <Signalry/Spectrogram.h>

#include <algorithm>
#include <cmath>

namespace Hearken {

PitchDetector::PitchDetector(float lowHz, float highHz)
    : m_lowHz(lowHz)
    , m_highHz(highHz)
    , m_yin(std::make_unique<YinEstimator>())
{
}

PitchDetector::~PitchDetector() = default;

bool PitchDetector::prepare(float sampleRate)
{
    // Written as a negated range so that NaN is refused too.
    if (!(sampleRate >= 8000.0f && sampleRate <= 384000.0f)) {
        Basalt::Trace::error("PitchDetector::prepare # Invalid sample rate %.1f", double(sampleRate));
        return false;
    }
    m_sampleRate = sampleRate;
    m_yin->configure(sampleRate, m_lowHz, m_highHz);
    m_ring.assign(size_t(m_yin->frameLength()), 0.0f);
    m_frame.assign(m_ring.size(), 0.0f);
    m_write = 0;
    m_sinceEstimate = 0;
    m_taken = 0;
    m_last = PitchEstimate();
    return true;
}

void PitchDetector::setHop(int frames)
{
    m_hop = std::max(16, frames);
}

int PitchDetector::frameLength() const
{
    return m_yin->frameLength();
}

void PitchDetector::process(const float* samples, int frames)
{
    if (m_ring.empty() || !samples)
        return;
    const size_t size = m_ring.size();
    for (int i = 0; i < frames; ++i) {
        const float x = samples[i];
        // One NaN or infinity would otherwise spoil each estimate whose frame contains it.
        m_ring[m_write] = std::isfinite(x) ? x : 0.0f;
        m_write = m_write + 1 == size ? 0 : m_write + 1;
        ++m_taken;
        if (++m_sinceEstimate >= m_hop) {
            m_sinceEstimate = 0;
            estimate();
        }
    }
}

void PitchDetector::estimate()
{
    const size_t size = m_ring.size();
    // m_write points at the oldest sample. With a size of 8 and m_write at 3, places 3 to 7 are
    // copied first, then 0 to 2, which puts the frame in time order.
    const size_t tail = size - m_write;
    std::copy(m_ring.begin() + std::ptrdiff_t(m_write), m_ring.end(), m_frame.begin());
    std::copy(m_ring.begin(), m_ring.begin() + std::ptrdiff_t(m_write), m_frame.begin() + std::ptrdiff_t(tail));
    const YinEstimator::Result result = m_yin->estimate(m_frame.data());
    m_last.frequency = result.frequency;
    m_last.confidence = result.confidence;
    m_last.level = result.level;
    // The time of the frame's end, counted in samples taken since prepare.
    m_last.seconds = double(m_taken) / double(m_sampleRate);
    deliver(m_last);
}

QStringList PitchDetector::peakColumnLabels()
{
    return {"Bin", "Position", "Frequency (Hz)", "Level (dB)", "Overtone"};
}

int PitchDetector::fillPeakHistory(const Signalry::FFTHistory& history, FFTPeakHistory& peaks) const
{
    if (m_ring.empty())
        return 0;
    const int length = m_yin->frameLength();
    std::vector<float> frame(size_t(length), 0.0f);
    YinEstimator yin;
    yin.configure(m_sampleRate, m_lowHz, m_highHz);
    if (peaks.columnLabels().isEmpty())
        peaks.setColumnLabels(peakColumnLabels());
    int added = 0;
    // Starts after the entries already there, so a repeated call adds only what is new.
    for (int index = peaks.sampleCount(); index < history.sampleCount(); ++index) {
        const std::shared_ptr<const Signalry::FFTSample> sample = history.sample(index);
        if (!sample)
            break;
        // The newest input of the frame, right-aligned so the estimate belongs to its end.
        const std::vector<float>& input = sample->timeBuffer(0);
        // Input shorter than the frame leaves zeros in front of it.
        std::fill(frame.begin(), frame.end(), 0.0f);
        const size_t n = std::min(input.size(), frame.size());
        std::copy(input.end() - std::ptrdiff_t(n), input.end(), frame.end() - std::ptrdiff_t(n));
        const YinEstimator::Result r = yin.estimate(frame.data());
        PitchEstimate estimate;
        estimate.frequency = r.frequency;
        estimate.confidence = r.confidence;
        estimate.level = r.level;
        estimate.seconds = sample->endSample() / double(m_sampleRate);

        FFTPeakSample found;
        found.estimate = estimate;
        const std::vector<float>& m = sample->magnitudes();
        // A thousandth of the maximum, 60 dB down; weaker peaks are ignored.
        const float floor = sample->spectrumMax() * 0.001f;
        for (size_t b = 1; b + 1 < m.size() && int(found.peaks.size()) < maxPeaks; ++b) {
            // The uneven comparisons take a flat top once, at its last bin: in 1, 5, 5, 2 only the
            // second 5 passes.
            if (m[b] <= floor || m[b] < m[b - 1] || m[b] <= m[b + 1])
                continue;
            const auto peak = Signalry::Spectrogram::refinePeak(m[b - 1], m[b], m[b + 1]);
            const float position = float(b) + peak.offset;
            const float hz = history.binToFrequency(position);
            found.peaks.push_back({int(b), position});
            // The values follow the order of peakColumnLabels. The last is the ratio to the
            // estimated pitch, 2 for 880 Hz over 440 Hz, or 0 when no pitch was found.
            found.debugRows.push_back({float(b), position, hz, 20.0f * std::log10(std::max(peak.magnitude, 1e-12f)),
                estimate.frequency > 0.0f ? hz / estimate.frequency : 0.0f});
        }
        // Entry n belongs to history sample n, so the run ends when append gives any other index.
        if (peaks.append(std::move(found)) != index)
            break;
        ++added;
    }
    return added;
}

} // namespace Hearken

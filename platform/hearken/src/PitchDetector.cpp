#include <Hearken/PitchDetector.h>

#include "YinEstimator.h"

#include <Basalt/Trace.h>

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
    const size_t tail = size - m_write;
    std::copy(m_ring.begin() + std::ptrdiff_t(m_write), m_ring.end(), m_frame.begin());
    std::copy(m_ring.begin(), m_ring.begin() + std::ptrdiff_t(m_write), m_frame.begin() + std::ptrdiff_t(tail));
    const YinEstimator::Result result = m_yin->estimate(m_frame.data());
    m_last.frequency = result.frequency;
    m_last.confidence = result.confidence;
    m_last.level = result.level;
    m_last.seconds = double(m_taken) / double(m_sampleRate);
    deliver(m_last);
}

} // namespace Hearken

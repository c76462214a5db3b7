#include <Hearken/ClickDetector1.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Hearken {

namespace {

constexpr int decimation = 16; // input samples per envelope point
constexpr int blocksPerWindow = 16; // envelope window: 256 samples
constexpr int windowFrames = decimation * blocksPerWindow;
constexpr int tailFrames = 2 * windowFrames; // followed past the longest delay, so a late rise completes
constexpr int ringFrames = 1 << 16; // recent input: about 1.5 s at 44100 Hz
constexpr float riseThreshold = 1.0f / 16.0f; // -12 dB of the peak energy
constexpr float peakToMedian = 30.0f; // a click stands this far above the envelope's median
constexpr float competingShare = 0.25f; // rises weaker than this share of the peak are not clicks
// A click reaches half its peak energy within this many envelope points of its rise (23 ms); the
// notes of the music that share its overtones mostly swell slower.
constexpr int maxRisePoints = 64;

} // namespace

struct ClickDetector1::Pending
{
    bool active = false;
    ClickInfo info;
    int overtones = 0;
    std::int64_t first = 0; // first input sample mixed down
    std::int64_t next = 0; // next input sample to mix down
    std::int64_t end = 0; // one past the last input sample followed
    std::array<std::complex<float>, maxOvertones> phasor{};
    std::array<std::complex<float>, maxOvertones> rotation{};
    std::array<float, maxOvertones> weight{};
    std::array<std::complex<float>, maxOvertones> accumulated{};
    std::array<std::array<std::complex<float>, blocksPerWindow>, maxOvertones> blocks{};
    int blockFill = 0; // samples in the block being accumulated
    int points = 0; // envelope points made
    std::vector<float> envelope;
};

ClickDetector1::ClickDetector1() = default;

ClickDetector1::~ClickDetector1()
{
    if (m_driver)
        m_driver->removeListener(this);
}

void ClickDetector1::setExternalFFT(std::shared_ptr<Signalry::FFTDriver> driver)
{
    if (m_driver)
        m_driver->removeListener(this);
    m_driver = std::move(driver);
    // Taken off just before, so only a full list refuses it: that is traced, and no click is heard.
    if (m_driver && m_prepared)
        (void)m_driver->addListener(this);
}

void ClickDetector1::prepare(float sampleRate, int medianCount)
{
    // Off the driver while the buffers are made: a frame arriving now must not see them half built.
    if (m_driver)
        m_driver->removeListener(this);
    m_prepared = false;
    ClickDetector::prepare(sampleRate, medianCount);
    m_windowSamples = std::int64_t(std::ceil(maxDelaySeconds * this->sampleRate())) + tailFrames + windowFrames;
    m_envelopeLength = int(m_windowSamples / decimation) + 2;
    m_ring.assign(ringFrames, 0.0f);
    m_inputEnd = 0;
    m_pending.assign(maxPendingClicks, Pending());
    for (Pending& pending : m_pending)
        pending.envelope.assign(size_t(m_envelopeLength), 0.0f);
    m_scratch.assign(size_t(m_envelopeLength), 0.0f);
    m_queueHead.store(0);
    m_queueTail.store(0);
    m_lastDelay = -1.0f;
    m_prepared = true;
    if (m_driver)
        (void)m_driver->addListener(this); // as in setExternalFFT
    else
        Basalt::Trace::warning("ClickDetector1::prepare # No FFT driver: no click will be heard");
}

void ClickDetector1::addClickInfo(const ClickInfo& info)
{
    if (!m_prepared)
        return;
    const int tail = m_queueTail.load(std::memory_order_relaxed);
    const int next = (tail + 1) % queueCapacity;
    if (next == m_queueHead.load(std::memory_order_acquire))
        return; // full: this click goes unmeasured
    m_queue[size_t(tail)] = info;
    m_queueTail.store(next, std::memory_order_release);
}

void ClickDetector1::takeNewClicks()
{
    int head = m_queueHead.load(std::memory_order_relaxed);
    while (head != m_queueTail.load(std::memory_order_acquire)) {
        const ClickInfo& info = m_queue[size_t(head)];
        auto slot = std::find_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !p.active; });
        const float rate = sampleRate();
        if (slot != m_pending.end()) {
            Pending& p = *slot;
            p.info = info;
            p.overtones = 0;
            float total = 0.0f;
            for (int j = 0; j < std::clamp(info.overtoneCount, 0, maxOvertones); ++j) {
                const float f = info.frequencies[size_t(j)];
                const float a = info.amplitudes[size_t(j)];
                if (!std::isfinite(f) || !std::isfinite(a) || f <= 0.0f || f >= 0.5f * rate || a <= 0.0f)
                    continue;
                const double omega = 2.0 * std::numbers::pi * double(f) / double(rate);
                p.rotation[size_t(p.overtones)] = std::complex<float>(std::polar(1.0, -omega));
                p.phasor[size_t(p.overtones)] = 1.0f;
                p.weight[size_t(p.overtones)] = a;
                total += a;
                ++p.overtones;
            }
            for (int j = 0; j < p.overtones; ++j)
                p.weight[size_t(j)] /= total;
            if (p.overtones > 0) {
                p.first = std::max(info.startSample - windowFrames, m_inputEnd - ringFrames + 1);
                p.first = std::max<std::int64_t>(p.first, 0);
                p.next = p.first;
                p.end = info.startSample - windowFrames + m_windowSamples;
                p.accumulated.fill({});
                for (auto& blocks : p.blocks)
                    blocks.fill({});
                p.blockFill = 0;
                p.points = 0;
                p.active = p.end > p.first;
            }
        }
        head = (head + 1) % queueCapacity;
        m_queueHead.store(head, std::memory_order_release);
    }
}

float ClickDetector1::inputAt(std::int64_t sample) const
{
    return m_ring[size_t(sample & (ringFrames - 1))];
}

void ClickDetector1::fftFrame(const Signalry::FFTFrame& frame)
{
    if (!m_prepared)
        return;
    // The hop that came in with this frame: the newest samples of its window.
    const int fresh = std::min(frame.hop, frame.size);
    const float* samples = frame.raw + (frame.size - fresh);
    const std::int64_t begin = frame.endSample - fresh;
    for (int i = 0; i < fresh; ++i)
        m_ring[size_t((begin + i) & (ringFrames - 1))] = samples[i];
    m_inputEnd = frame.endSample;

    takeNewClicks();
    for (Pending& p : m_pending) {
        if (!p.active)
            continue;
        advance(p, m_inputEnd);
        if (p.next >= p.end) {
            finish(p);
            p.active = false;
        }
    }
}

void ClickDetector1::advance(Pending& p, std::int64_t inputEnd)
{
    // Input that fell out of the ring before it was mixed down is skipped.
    p.next = std::max(p.next, inputEnd - ringFrames + 1);
    const std::int64_t stop = std::min(inputEnd, p.end);
    const int n = p.overtones;
    while (p.next < stop) {
        const float x = inputAt(p.next);
        for (int j = 0; j < n; ++j) {
            p.accumulated[size_t(j)] += x * p.phasor[size_t(j)];
            p.phasor[size_t(j)] *= p.rotation[size_t(j)];
        }
        ++p.next;
        if (++p.blockFill < decimation)
            continue;
        p.blockFill = 0;
        float energy = 0.0f;
        const int slot = p.points % blocksPerWindow;
        for (int j = 0; j < n; ++j) {
            auto& blocks = p.blocks[size_t(j)];
            blocks[size_t(slot)] = p.accumulated[size_t(j)];
            p.accumulated[size_t(j)] = {};
            std::complex<float> sum;
            for (const std::complex<float>& block : blocks)
                sum += block;
            energy += p.weight[size_t(j)] * std::norm(sum);
            // Keeps the rotating phasor on the unit circle.
            p.phasor[size_t(j)] /= std::abs(p.phasor[size_t(j)]);
        }
        if (p.points < m_envelopeLength)
            p.envelope[size_t(p.points++)] = energy;
    }
}

void ClickDetector1::finish(Pending& p)
{
    const int count = p.points;
    if (count < 3)
        return;
    const float* env = p.envelope.data();
    // Start of the click relative to the end of envelope point m: (first - start) + (m + 1) * 16.
    const double offset = double(p.first - p.info.startSample);
    auto pointTime = [offset](int m) { return offset + double(m + 1) * decimation; };

    std::copy_n(env, count, m_scratch.begin());
    std::nth_element(m_scratch.begin(), m_scratch.begin() + count / 2, m_scratch.begin() + count);
    const float median = m_scratch[size_t(count / 2)];
    const float peak = *std::max_element(env, env + count);
    if (!(peak > 0.0f) || peak < peakToMedian * median)
        return;
    const float threshold = riseThreshold * peak;

    const float reference = filteredClickDelaySamples() > 0.0f ? filteredClickDelaySamples() : m_lastDelay;
    bool found = false;
    float chosen = 0.0f;
    int m = 1;
    while (m < count) {
        if (!(env[m - 1] < threshold && env[m] >= threshold)) {
            ++m;
            continue;
        }
        // A rise: follow it while it stays above half the threshold to find its own peak.
        const int rise = m;
        float risePeak = env[m];
        while (m < count && env[m] >= 0.5f * threshold)
            risePeak = std::max(risePeak, env[m++]);
        if (risePeak < competingShare * peak)
            continue;
        int half = rise;
        while (half < m && env[half] < 0.5f * risePeak)
            ++half;
        if (half - rise > maxRisePoints)
            continue;
        const float a = std::sqrt(env[rise - 1]);
        const float b = std::sqrt(env[rise]);
        const float fraction = b > a ? (std::sqrt(threshold) - a) / (b - a) : 0.0f;
        const double crossing = pointTime(rise - 1) + double(fraction) * decimation;
        // For a tone that starts at once, the windowed amplitude grows linearly over the window.
        const double onset = crossing - double(windowFrames) * std::sqrt(double(threshold / risePeak));
        const float delay = float(onset);
        if (delay < -float(decimation) || delay > maxDelaySeconds * sampleRate())
            continue;
        if (reference < 0.0f) {
            chosen = delay;
            found = true;
            break;
        }
        if (!found || std::abs(delay - reference) < std::abs(chosen - reference))
            chosen = delay;
        found = true;
    }
    if (found && chosen < 0.0f && chosen > -float(decimation))
        chosen = 0.0f; // an onset a little before the start is a delay of nothing
    if (!found || chosen < 0.0f || chosen > maxDelaySeconds * sampleRate())
        return;
    m_lastDelay = chosen;
    reportDelay(chosen);
}

} // namespace Hearken

/*
 * Turns a whole signal into a list of FFTSample objects that outlive the driver behind them.
 * analyze() runs a local FFTDriver over the signal and a tail of zeros, its listener passes on the
 * frames that start inside the signal, and append() adds each one's autocorrelation, stores it and
 * emits sampleAdded(). The remaining methods convert between seconds, samples, frequencies and
 * bins.
 */
#include <Signalry/FFTHistory.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

namespace Signalry {

namespace {

// Appends the frames of the driver it listens to that start inside the signal, so that sample k
// covers the input from k hops on.
class HistoryFiller final : public FFTDriver::Listener
{
public:
    HistoryFiller(FFTHistory& history, std::int64_t length) : m_history(history), m_length(length) { }
    void fftFrame(const FFTFrame& frame) override
    {
        if (frame.startSample() >= 0 && frame.startSample() < m_length)
            m_history.append(frame);
    }

private:
    FFTHistory& m_history;
    std::int64_t m_length;
};

} // namespace

FFTHistory::FFTHistory(float sampleRate, int fftSize, int hop, QObject* parent)
    : QObject(parent),
      m_sampleRate(sampleRate),
      m_size(std::max(2, fftSize)),
      m_hop(std::max(1, hop))
{
    if (m_inverse.prepare(m_size, true)) {
        m_power.resize(size_t(m_size / 2 + 1));
        m_lags.resize(size_t(m_size));
    }
}

FFTHistory::~FFTHistory() = default;

std::shared_ptr<FFTHistory> FFTHistory::analyze(const std::vector<float>& samples, float sampleRate,
                                                float windowSeconds, int hop)
{
    FFTDriver driver;
    // A ring of one frame is enough, because the filler copies each frame during its callback,
    // before the next one overwrites it.
    if (!driver.prepare(sampleRate, windowSeconds, hop, 1)) {
        Basalt::Trace::error("FFTHistory::analyze # Cannot analyse at %f Hz", double(sampleRate));
        return {};
    }
    auto history = std::make_shared<FFTHistory>(sampleRate, driver.fftSize(), driver.hop());
    HistoryFiller filler(*history, std::int64_t(samples.size()));
    // The driver is our own and has no listener yet: there is room.
    (void)driver.addListener(&filler);
    driver.input(samples.data(), int(samples.size()));
    // Zeros past the end, until the last frame that starts inside the signal is complete.
    const std::vector<float> zeros(size_t(driver.fftSize()), 0.0f);
    // A frame is fftSize() samples long, so one that starts inside the signal ends less than that
    // many samples after it.
    driver.input(zeros.data(), driver.fftSize());
    driver.removeListener(&filler);
    return history;
}

std::vector<float> FFTHistory::autocorrelation(const FFTFrame& frame)
{
    // m_power, m_lags and the transform's own buffers are shared scratch space, so calculations
    // run one at a time.
    std::lock_guard<std::mutex> lock(m_transformMutex);
    if (!m_inverse.hasInverse() || !frame.spectrum)
        return {};
    const int bins = m_size / 2 + 1;
    for (int b = 0; b < bins; ++b)
        m_power[size_t(b)] = std::norm(frame.spectrum[b]);
    // The inverse transform of the power spectrum is the circular autocorrelation. FFTW leaves it
    // multiplied by the size, which the division by lag zero below cancels, so lag 0 becomes 1. A
    // silent frame skips the division and keeps its zeros.
    m_inverse.inverse(m_power.data(), m_lags.data());
    // Lags past half the size mirror the first half in a circular autocorrelation.
    const int lags = m_size / 2;
    std::vector<float> result(size_t(lags), 0.0f);
    const float zeroLag = m_lags[0];
    if (zeroLag > 0.0f) {
        for (int i = 0; i < lags; ++i)
            result[size_t(i)] = m_lags[size_t(i)] / zeroLag;
    }
    return result;
}

void FFTHistory::append(const FFTFrame& frame)
{
    if (!frame.isValid() || frame.size != m_size) {
        Basalt::Trace::error("FFTHistory::append # Frame of size %d in a history of size %d", frame.size, m_size);
        return;
    }
    const int index = m_samples.size();
    // A negative result means that the sample was not stored, so no signal is emitted for it.
    if (m_samples.append(std::make_shared<const FFTSample>(index, frame, autocorrelation(frame))) < 0) {
        Basalt::Trace::error("FFTHistory::append # History is full");
        return;
    }
    emit sampleAdded();
}

float FFTHistory::frequencyToBin(float frequency) const
{
    return m_sampleRate > 0.0f ? frequency * float(m_size) / m_sampleRate : 0.0f;
}

float FFTHistory::binToFrequency(float bin) const
{
    return bin * m_sampleRate / float(m_size);
}

float FFTHistory::samplesPerSecond() const
{
    return m_sampleRate / float(m_hop);
}

float FFTHistory::durationSeconds() const
{
    const float perSecond = samplesPerSecond();
    return perSecond > 0.0f ? float(sampleCount()) / perSecond : 0.0f;
}

int FFTHistory::secondsToFFTSample(float seconds) const
{
    // Floor instead of truncation gives times before the start a negative index: at 100 samples
    // per second, -0.005 s becomes -1, not 0. The clamp keeps the conversion to int defined for
    // huge values.
    const double index = std::floor(double(seconds) * double(samplesPerSecond()));
    if (!std::isfinite(index))
        return 0;
    return int(std::clamp(index, -2147483647.0, 2147483647.0));
}

} // namespace Signalry

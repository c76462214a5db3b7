/*
 * Cuts a stream of samples into windowed frames and computes a spectrum for each. input() feeds a
 * circular buffer, and after every hop samples makeFrame() fills the next slot of a ring of
 * frames, publishes the new frame count and calls the listeners on the feeding thread. frame()
 * hands out pointers into that ring, so a listener must copy what it wants to keep. prepare()
 * comes first, and since it resizes the buffers it must not overlap with input() or with readers
 * of a frame.
 */
#include <Signalry/FFTDriver.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace Signalry {

namespace {

constexpr int maxFftSize = 1 << 20;

int powerOfTwoAtLeast(double length)
{
    int size = 1;
    while (size < maxFftSize && double(size) < length)
        size *= 2;
    return size;
}

} // namespace

FFTDriver::Listener::~Listener() = default;

FFTDriver::FFTDriver() = default;

FFTDriver::~FFTDriver() = default;

bool FFTDriver::prepare(float sampleRate, float windowSeconds, int hop, int ringFrames)
{
    m_processed.store(0, std::memory_order_release);
    m_frames.store(0, std::memory_order_release);
    const double length = double(sampleRate) * double(windowSeconds);
    const bool valid = std::isfinite(sampleRate) && sampleRate > 0.0f && std::isfinite(windowSeconds)
        && windowSeconds > 0.0f && length <= double(maxFftSize) && hop >= 1 && ringFrames >= 1;
    // The window length is rounded up to a power of two: 44100 Hz with 0.05 s asks for about 2205
    // samples and gets 4096. A length of one sample or less would give 1, which FFT::prepare()
    // refuses, so 2 is the minimum.
    const int size = valid ? std::max(2, powerOfTwoAtLeast(length)) : 0;
    if (!valid || hop > size || !m_fft.prepare(size, false)) {
        Basalt::Trace::error("FFTDriver::prepare # Invalid parameters: rate %f, window %f s, hop %d, ring %d",
                             double(sampleRate), double(windowSeconds), hop, ringFrames);
        m_fft.reset();
        m_size = 0;
        return false;
    }
    m_sampleRate = sampleRate;
    m_size = size;
    m_hop = hop;
    m_ringFrames = ringFrames;
    m_binCount = size / 2 + 1;
    m_pending = 0;
    m_write = 0;
    m_window.setWindowFunction(AnalysisWindow::Hann);
    m_window.resize(size);
    m_input.assign(size_t(size), 0.0f);
    m_raw.assign(size_t(size) * size_t(ringFrames), 0.0f);
    m_windowed.assign(size_t(size) * size_t(ringFrames), 0.0f);
    m_spectrum.assign(size_t(m_binCount) * size_t(ringFrames), std::complex<float>());
    m_magnitudes.assign(size_t(m_binCount) * size_t(ringFrames), 0.0f);
    m_maxima.assign(size_t(ringFrames), 0.0f);
    Basalt::Trace::debug("FFTDriver::prepare # Size %d, hop %d, rate %.1f", size, hop, double(sampleRate));
    return true;
}

float FFTDriver::frequencyToBin(float frequency) const
{
    return m_sampleRate > 0.0f ? frequency * float(m_size) / m_sampleRate : 0.0f;
}

float FFTDriver::binToFrequency(float bin) const
{
    return m_size > 0 ? bin * m_sampleRate / float(m_size) : 0.0f;
}

void FFTDriver::input(const float* samples, int count)
{
    if (!isPrepared() || !samples)
        return;
    std::int64_t processed = m_processed.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        // A NaN or infinity would stay in the circular buffer and spoil the spectrum of each frame
        // that contains it, so it becomes silence.
        m_input[size_t(m_write)] = std::isfinite(x) ? x : 0.0f;
        m_write = m_write + 1 == m_size ? 0 : m_write + 1;
        ++processed;
        if (++m_pending == m_hop) {
            m_pending = 0;
            // Listeners of the frame see the count up to its end.
            m_processed.store(processed, std::memory_order_release);
            makeFrame();
        }
    }
    m_processed.store(processed, std::memory_order_release);
}

void FFTDriver::makeFrame()
{
    const std::int64_t index = m_frames.load(std::memory_order_relaxed);
    const size_t slot = size_t(index % m_ringFrames);
    float* raw = m_raw.data() + slot * size_t(m_size);
    float* windowed = m_windowed.data() + slot * size_t(m_size);
    std::complex<float>* spectrum = m_spectrum.data() + slot * size_t(m_binCount);
    float* magnitudes = m_magnitudes.data() + slot * size_t(m_binCount);

    // Oldest sample first: the circular input starts at the write position.
    const int tail = m_size - m_write;
    // With size 8 and m_write 3, samples 3 to 7 are copied first and 0 to 2 after them.
    std::copy_n(m_input.data() + m_write, tail, raw);
    std::copy_n(m_input.data(), m_write, raw + tail);
    m_window.apply(raw, windowed);
    m_fft.forward(windowed, spectrum);
    // Only the magnitudes are divided by the frame size; the stored spectrum stays unscaled.
    const float scale = 1.0f / float(m_size);
    float maximum = 0.0f;
    for (int b = 0; b < m_binCount; ++b) {
        const float value = std::abs(spectrum[b]) * scale;
        magnitudes[b] = value;
        maximum = std::max(maximum, value);
    }
    m_maxima[slot] = maximum;
    // Published only once the slot is complete. frame() refuses an index that is not yet counted,
    // so this must also come before notify().
    m_frames.store(index + 1, std::memory_order_release);
    notify(frame(index));
}

FFTFrame FFTDriver::frame(std::int64_t index) const
{
    FFTFrame result;
    const std::int64_t count = frameCount();
    // Only the last m_ringFrames frames can be had: with a ring of 4 and 10 frames made, indices 6
    // to 9 are valid and 6 lives in slot 2. Other indices give a default frame.
    if (!isPrepared() || index < 0 || index >= count || index < count - m_ringFrames)
        return result;
    const size_t slot = size_t(index % m_ringFrames);
    result.index = index;
    // The first frame ends after only hop samples, so frames that end before a full size of input
    // has arrived begin with the zeros from prepare().
    result.endSample = (index + 1) * std::int64_t(m_hop);
    result.size = m_size;
    result.hop = m_hop;
    result.binCount = m_binCount;
    result.sampleRate = m_sampleRate;
    result.raw = m_raw.data() + slot * size_t(m_size);
    result.windowed = m_windowed.data() + slot * size_t(m_size);
    result.spectrum = m_spectrum.data() + slot * size_t(m_binCount);
    result.magnitudes = m_magnitudes.data() + slot * size_t(m_binCount);
    result.spectrumMax = m_maxima[slot];
    return result;
}

void FFTDriver::notify(const FFTFrame& frame)
{
    // Stored before the counter turns odd, so a removeListener() that sees an odd count also sees
    // which thread is dispatching.
    m_dispatchThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Sequentially consistent with removeListener: either it sees this dispatch running, or this
    // dispatch sees the slot already empty.
    m_dispatch.fetch_add(1);
    for (std::atomic<Listener*>& slot : m_listeners) {
        if (Listener* listener = slot.load())
            listener->fftFrame(frame);
    }
    m_dispatch.fetch_add(1);
}

// Null marks a free slot and so cannot be a listener. One that is already in the list is refused,
// or it would be called twice per frame.
bool FFTDriver::addListener(Listener* listener)
{
    if (!listener)
        return false;
    for (std::atomic<Listener*>& slot : m_listeners) {
        if (slot.load(std::memory_order_acquire) == listener)
            return false;
    }
    for (std::atomic<Listener*>& slot : m_listeners) {
        Listener* expected = nullptr;
        if (slot.compare_exchange_strong(expected, listener, std::memory_order_acq_rel))
            return true;
    }
    Basalt::Trace::error("FFTDriver::addListener # Listener list is full (%d)", listenerCapacity);
    return false;
}

void FFTDriver::removeListener(Listener* listener)
{
    bool found = false;
    for (std::atomic<Listener*>& slot : m_listeners) {
        Listener* expected = listener;
        if (listener && slot.compare_exchange_strong(expected, nullptr))
            found = true;
    }
    if (!found)
        return;
    // A dispatch that started before the removal may still be calling the listener: wait until
    // that dispatch has ended, unless the caller is that dispatch itself.
    const std::uint64_t seen = m_dispatch.load();
    if ((seen & 1u) == 0 || m_dispatchThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return;
    // An odd count means that a dispatch is running. If 7 was seen, the wait ends as soon as the
    // count moves on to 8; a later dispatch finds the slot empty and need not be waited for.
    while (m_dispatch.load(std::memory_order_acquire) == seen)
        std::this_thread::yield();
}

} // namespace Signalry

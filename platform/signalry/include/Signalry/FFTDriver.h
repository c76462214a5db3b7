#pragma once

#include <Patterns/NotCopyable.h>
#include <Signalry/AnalysisWindow.h>
#include <Signalry/FFT.h>
#include <Signalry/FFTFrame.h>
#include <Signalry/signalry_export.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Signalry {

// The streaming transform of an input: blocks of any size go in, and every hop samples the last
// window of input is transformed under a Hann window. The frames are kept in a ring of the most
// recent ones and handed to the listeners as they are made.
//
// prepare allocates everything; input and what it calls allocate nothing, take no lock and do no
// I/O, so input runs on the audio thread. Non-finite samples are taken as 0. Everything but the
// listener list and the counters belongs to the thread that calls input.
class SIGNALRY_EXPORT FFTDriver : private Patterns::NotCopyable
{
public:
    static constexpr int defaultHopFrames = 256;
    static constexpr int defaultRingFrames = 32;
    static constexpr int listenerCapacity = 8;

    // Told of every frame, on the thread that calls input, in the order of adding.
    class SIGNALRY_EXPORT Listener
    {
    public:
        virtual ~Listener();
        virtual void fftFrame(const FFTFrame& frame) = 0;
    };

    FFTDriver();
    ~FFTDriver();

    // A window of windowSeconds rounded up to a power of two (0.08 s at 44100 Hz gives 4096), a
    // hop of hop samples (at most the window) and a ring of ringFrames frames. Starts the input
    // afresh. False, with an error trace, for a rate or duration that is not positive and finite,
    // a window over 2^20 samples, or a hop or ring below 1; the driver is then unprepared and
    // input does nothing.
    [[nodiscard]] bool prepare(float sampleRate, float windowSeconds, int hop = defaultHopFrames,
                               int ringFrames = defaultRingFrames);
    bool isPrepared() const { return m_fft.isPrepared(); }

    void input(const float* samples, int count);

    float sampleRate() const { return m_sampleRate; }
    int fftSize() const { return m_size; }
    int hop() const { return m_hop; }
    int binCount() const { return m_size / 2 + 1; }
    int ringFrames() const { return m_ringFrames; }
    float frequencyToBin(float frequency) const;
    float binToFrequency(float bin) const;

    // Any thread.
    std::int64_t processedSamples() const { return m_processed.load(std::memory_order_acquire); }
    std::int64_t frameCount() const { return m_frames.load(std::memory_order_acquire); }

    // The frame of that index while the ring still holds it (the last ringFrames frames), else an
    // invalid frame. Input thread only.
    FFTFrame frame(std::int64_t index) const;
    FFTFrame latestFrame() const { return frame(frameCount() - 1); }

    // A listener is added once (false when it is there already, or, traced, when the list is full)
    // and may be added or removed from any thread while input runs. removeListener returns once the
    // listener is not running; called from within the listener's own call it returns at once.
    [[nodiscard]] bool addListener(Listener* listener);
    void removeListener(Listener* listener);

private:
    void makeFrame();
    void notify(const FFTFrame& frame);

    float m_sampleRate = 0.0f;
    int m_size = 0;
    int m_hop = 0;
    int m_ringFrames = 0;
    int m_binCount = 0;
    int m_pending = 0; // input samples since the last frame
    int m_write = 0; // next position in the circular input
    std::vector<float> m_input; // the last m_size samples, circular
    std::vector<float> m_raw; // per ring slot: m_size samples
    std::vector<float> m_windowed; // per ring slot: m_size samples
    std::vector<std::complex<float>> m_spectrum; // per ring slot: m_binCount values
    std::vector<float> m_magnitudes; // per ring slot: m_binCount values
    std::vector<float> m_maxima; // per ring slot
    AnalysisWindow m_window;
    FFT m_fft;
    std::atomic<std::int64_t> m_processed{0};
    std::atomic<std::int64_t> m_frames{0};
    std::array<std::atomic<Listener*>, listenerCapacity> m_listeners{};
    std::atomic<std::uint64_t> m_dispatch{0}; // odd while listeners run
    std::atomic<std::thread::id> m_dispatchThread{};
};

} // namespace Signalry

#pragma once

#include <Hearken/ClickDetector.h>
#include <Hearken/hearken_export.h>

#include <Signalry/FFTDriver.h>

#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <vector>

namespace Hearken {

// The click detector the game uses. It reads its input from an FFT driver that the caller feeds
// (the same one the score matcher reads), so it costs no transform of its own: every frame brings
// a hop of new input. For each click played it follows the energy at the click's overtones in the
// input: the input is mixed down at every overtone and the energies, weighted by the overtones'
// amplitudes, summed over a 256-sample window every 16 samples. Once a second of input after the
// click's start is in, the onset is where that envelope first rises to -12 dB of its peak
// (interpolated, and corrected for the window's rise), provided the peak stands well above the
// envelope's median and the rise reaches half its peak within 23 ms (notes of the music on the
// click's pitches swell slower); when earlier clicks are still heard in the second, the rise nearest the
// delays measured before is taken.
class HEARKEN_EXPORT ClickDetector1 : public ClickDetector, private Signalry::FFTDriver::Listener
{
public:
    static constexpr int maxPendingClicks = 6;

    ClickDetector1();
    ~ClickDetector1() override;

    // The driver whose frames bring the input; replaces an earlier one. Off the audio thread. The
    // detector listens to it while prepared (prepare leaves it and comes back once its buffers
    // are made, so a driver already being fed may be given).
    void setExternalFFT(std::shared_ptr<Signalry::FFTDriver> driver);
    const std::shared_ptr<Signalry::FFTDriver>& externalFFT() const { return m_driver; }

    void prepare(float sampleRate, int medianCount) override;
    void addClickInfo(const ClickInfo& info) override;

private:
    struct Pending;

    void fftFrame(const Signalry::FFTFrame& frame) override;
    void takeNewClicks();
    void advance(Pending& click, std::int64_t inputEnd);
    void finish(Pending& click);
    float inputAt(std::int64_t sample) const;

    std::shared_ptr<Signalry::FFTDriver> m_driver;
    bool m_prepared = false;
    int m_envelopeLength = 0; // envelope points per click
    std::int64_t m_windowSamples = 0; // input followed per click

    // Clicks handed over by addClickInfo, single producer, taken on the input thread.
    static constexpr int queueCapacity = 32;
    std::array<ClickInfo, queueCapacity> m_queue{};
    std::atomic<int> m_queueHead{0};
    std::atomic<int> m_queueTail{0};

    std::vector<float> m_ring; // recent input, circular
    std::int64_t m_inputEnd = 0; // one past the newest input sample in the ring
    std::vector<Pending> m_pending;
    std::vector<float> m_scratch;
    float m_lastDelay = -1.0f;
};

} // namespace Hearken

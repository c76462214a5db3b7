#pragma once

#include <Signalry/AppendOnlyList.h>
#include <Signalry/FFT.h>
#include <Signalry/FFTDriver.h>
#include <Signalry/FFTSample.h>
#include <Signalry/signalry_export.h>

#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

namespace Signalry {

// The frames of one analysis kept for viewing, in time order. It only grows: readers on the GUI
// thread see a consistent prefix while another thread appends. Appending copies a frame and
// computes its autocorrelation, so it allocates and is never done on the audio thread; an analysis
// that runs there fills a history afterwards or through a queue of its own.
class SIGNALRY_EXPORT FFTHistory : public QObject
{
    Q_OBJECT

public:
    // The layout of the frames to come; a size below 2 or a hop below 1 is taken as 2 and 1.
    FFTHistory(float sampleRate, int fftSize, int hop, QObject* parent = nullptr);
    ~FFTHistory() override;

    // The whole signal through a driver prepared with the rate, the window and the hop: sample k
    // covers the samples from k * hop on (zeros past the end), one for every hop that starts inside
    // the signal. Empty, traced, when the driver cannot be prepared.
    [[nodiscard]] static std::shared_ptr<FFTHistory> analyze(
        const std::vector<float>& samples, float sampleRate, float windowSeconds, int hop = FFTDriver::defaultHopFrames);

    // Appends a copy of the frame (its index becomes the next sample index) and emits
    // sampleAdded() from the appending thread. A frame of another size is traced and dropped.
    void append(const FFTFrame& frame);

    int sampleCount() const { return m_samples.size(); }
    // The sample, or an empty pointer for an index without one.
    std::shared_ptr<const FFTSample> sample(int index) const { return m_samples.at(index); }

    float sampleRate() const { return m_sampleRate; }
    int fftSize() const { return m_size; }
    int hop() const { return m_hop; }
    int binCount() const { return m_size / 2 + 1; }
    float frequencyToBin(float frequency) const;
    float binToFrequency(float bin) const;
    float samplesPerSecond() const;
    float durationSeconds() const;
    // The sample that starts at or before the time (counted in hops, rounded down); may lie
    // outside the history.
    int secondsToFFTSample(float seconds) const;

signals:
    void sampleAdded();

private:
    std::vector<float> autocorrelation(const FFTFrame& frame);

    float m_sampleRate;
    int m_size;
    int m_hop;
    AppendOnlyList<FFTSample> m_samples;
    std::mutex m_transformMutex; // the inverse transform and its buffers
    FFT m_inverse;
    std::vector<std::complex<float>> m_power;
    std::vector<float> m_lags;
};

} // namespace Signalry

#pragma once

#include <Hearken/HearkenBase.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace Signalry {
class FFTHistory;
}

namespace Hearken {

class FFTPeakHistory;
class YinEstimator;

// The pitch detector of the tuner and the game: every hop it estimates the period of the newest
// frame, searched only inside the instrument's range, and hands the estimate to the pitch
// listeners. prepare() allocates; process() does not, waits on nothing and reads non-finite input
// as 0.
class HEARKEN_EXPORT PitchDetector : public HearkenBase
{
public:
    // The range in Hz of the fundamentals to look for.
    PitchDetector(float lowHz, float highHz);
    ~PitchDetector() override;

    [[nodiscard]] bool prepare(float sampleRate) override;
    void process(const float* samples, int frames) override;
    float sampleRate() const override { return m_sampleRate; }

    // Samples between estimates (512 unless set before prepare()).
    void setHop(int frames);
    int hop() const { return m_hop; }
    // The samples the estimate of one hop looks at.
    int frameLength() const;
    // Off the audio thread: adds a peak sample for every sample of the FFT history the peak history
    // lacks, each at its sample's index, with the pitch estimated from the sample's input frame. The
    // peaks are the spectrum's local maxima within 60 dB of its largest, at most maxPeaks of them.
    // Returns the number added. Needs prepare() at the history's rate.
    int fillPeakHistory(const Signalry::FFTHistory& history, FFTPeakHistory& peaks) const;
    static constexpr int maxPeaks = 32;
    // The columns of the peaks' debug rows: bin, refined bin, Hz, dB, Hz over the estimate.
    static QStringList peakColumnLabels();

    // Audio thread: the newest estimate.
    const PitchEstimate& lastEstimate() const { return m_last; }

private:
    void estimate();

    float m_lowHz;
    float m_highHz;
    float m_sampleRate = 0.0f;
    int m_hop = 512;
    std::unique_ptr<YinEstimator> m_yin;
    std::vector<float> m_ring;
    std::vector<float> m_frame;
    size_t m_write = 0;
    int m_sinceEstimate = 0;
    int64_t m_taken = 0;
    PitchEstimate m_last;
};

} // namespace Hearken

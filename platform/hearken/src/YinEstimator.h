#pragma once

#include <vector>

namespace Hearken {

// The period estimate the detector and the static analysis share: the cumulative mean normalised
// difference of one frame, searched only over the lags of the expected range. The first dip under
// the threshold wins, so the octave below (twice the lag) is never taken when the period itself
// repeats; the octave above (half the lag) does not repeat when odd overtones sound, so a weak
// fundamental does not make it win either.
class YinEstimator
{
public:
    struct Result
    {
        float frequency = 0.0f; // 0 when unvoiced
        float confidence = 0.0f;
        float level = 0.0f; // peak magnitude of the frame
    };

    // Allocates. The range is widened by a semitone each way so notes at its ends keep their
    // vibrato.
    void configure(float sampleRate, float lowHz, float highHz);

    // Samples one frame needs.
    int frameLength() const { return m_window + m_maxLag + 2; }
    float sampleRate() const { return m_sampleRate; }

    // frame holds frameLength() samples, all finite.
    Result estimate(const float* frame);

private:
    float m_sampleRate = 44100.0f;
    int m_minLag = 2;
    int m_maxLag = 2;
    int m_window = 1;
    std::vector<float> m_difference;
};

} // namespace Hearken

#pragma once

#include <Mathic/RandomUniform.h>
#include <Signalry/signalry_export.h>

#include <vector>

namespace Signalry {

// Makes tables of band-limited noise that loop without a seam: the spectrum gets unit magnitudes
// with random phases on the FFT bins inside the band and zeros elsewhere, and the inverse transform
// of a whole period is periodic by construction.
class SIGNALRY_EXPORT NoiseGenerator
{
public:
    // The phase sequence starts from a fixed seed, so tables made in the same order are the same
    // from run to run.
    NoiseGenerator();

    // length samples of noise between low and high, both given as fractions of half the sample rate
    // (0 to 1). A band narrower than one bin still gets the bin nearest its centre, so every band
    // sounds. A seed of 0 or more restarts the phase sequence there; a negative seed goes on with
    // the generator's own sequence. Empty, with an error trace, for a length below 2 or a band
    // that is not inside 0 to 1 with low below high.
    [[nodiscard]] std::vector<float> createLoopingNoiseInBand(int length, float low, float high, double seed = -1.0);

private:
    Mathic::RandomUniform m_random;
};

} // namespace Signalry

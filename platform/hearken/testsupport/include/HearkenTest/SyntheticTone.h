#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace HearkenTest {

// A harmonic tone with vibrato, an optional decay and white noise, for detector tests whose truth
// is known at every sample.
struct SyntheticTone
{
    float frequency = 440.0f;
    // Amplitudes of harmonics 1, 2, 3, ...
    std::vector<float> harmonics{1.0f};
    float vibratoHz = 5.5f;
    float vibratoCents = 15.0f;
    // Seconds for the level to fall by 1/e; 0 keeps it steady.
    float decaySeconds = 0.0f;
    float noiseLevel = 0.0f;
    float peak = 0.5f;

    float frequencyAt(double seconds) const
    {
        return float(frequency * std::pow(2.0, vibratoCents / 1200.0 * std::sin(2.0 * M_PI * vibratoHz * seconds)));
    }

    std::vector<float> render(float sampleRate, double seconds, unsigned seed = 1) const
    {
        std::vector<float> out(size_t(seconds * sampleRate));
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        float sum = 0.0f;
        for (float a : harmonics)
            sum += std::fabs(a);
        double phase = 0.0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / sampleRate;
            phase += 2.0 * M_PI * frequencyAt(t) / sampleRate;
            double x = 0.0;
            for (size_t h = 0; h < harmonics.size(); ++h)
                if ((h + 1) * frequency < sampleRate / 2)
                    x += harmonics[h] * std::sin(double(h + 1) * phase + 0.7 * double(h));
            const double envelope = decaySeconds > 0.0f ? std::exp(-t / decaySeconds) : 1.0;
            out[i] = float(sum > 0.0f ? peak * envelope * x / sum : 0.0) + noiseLevel * uniform(random);
        }
        return out;
    }
};

inline double centsBetween(double f, double reference)
{
    return 1200.0 * std::log2(f / reference);
}

} // namespace HearkenTest

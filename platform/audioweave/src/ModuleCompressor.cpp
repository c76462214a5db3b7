/*
 * Lowers the level of loud passages with one gain shared by all channels, which keeps the balance
 * between them. The setters store atomics that process reads once per block, so a change takes
 * effect at the next block. prepare has to run first, as it sets the channel count and the
 * coefficients that process uses.
 */
#include <Audioweave/ModuleCompressor.h>

#include <algorithm>
#include <cmath>

namespace Audioweave {

namespace {

constexpr float attackSeconds = 0.005f;
constexpr float releaseSeconds = 0.1f;

float decibelsToLinear(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

} // namespace

ModuleCompressor::ModuleCompressor() = default;

void ModuleCompressor::setThreshold(float thresholdDb)
{
    m_thresholdDb.store(thresholdDb, std::memory_order_relaxed);
}

void ModuleCompressor::setRatio(float ratio)
{
    // A ratio below 1 would make the slope negative and amplify loud input, so it is raised to 1,
    // which means no compression.
    m_ratio.store(std::max(1.0f, ratio), std::memory_order_relaxed);
}

void ModuleCompressor::setPostGain(float gainDb)
{
    m_postGainDb.store(gainDb, std::memory_order_relaxed);
}

bool ModuleCompressor::prepare(int& inputs, int& outputs)
{
    inputs = outputs = m_activeChannels = std::clamp(m_channels, 1, 64);
    const auto rate = static_cast<float>(sampleRate());
    // After the attack time the envelope has covered about 63% of a jump; at 44100 Hz the
    // coefficient is exp(-1/220.5), about 0.9955.
    m_attackCoefficient = std::exp(-1.0f / (attackSeconds * rate));
    m_releaseCoefficient = std::exp(-1.0f / (releaseSeconds * rate));
    m_envelope = 0.0f;
    return true;
}

void ModuleCompressor::process(float** in, float** out, int frames, const CallbackTime& time)
{
    const int channels = m_activeChannels;
    const float threshold = decibelsToLinear(m_thresholdDb.load(std::memory_order_relaxed));
    // Above the threshold the gain is (envelope / threshold)^-slope, which is the ratio in decibels.
    const float slope = 1.0f - 1.0f / m_ratio.load(std::memory_order_relaxed);
    const float postGain = decibelsToLinear(m_postGainDb.load(std::memory_order_relaxed));
    float envelope = m_envelope;
    for (int frame = 0; frame < frames; ++frame) {
        float peak = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            peak = std::max(peak, std::fabs(in[channel][frame]));
        const float coefficient = peak > envelope ? m_attackCoefficient : m_releaseCoefficient;
        envelope = coefficient * envelope + (1.0f - coefficient) * peak;
        // With a ratio of 4 the slope is 0.75: an envelope of four times the threshold (12 dB
        // over) gives 4^-0.75, about 0.35 or -9 dB, which leaves 3 dB over.
        const float gain = envelope > threshold ? postGain * std::pow(envelope / threshold, -slope) : postGain;
        for (int channel = 0; channel < channels; ++channel)
            out[channel][frame] = in[channel][frame] * gain;
    }
    m_envelope = envelope;
}

void ModuleCompressor::dumpInfo(FILE* file) const
{
    std::fprintf(file, "    %s: compressor, %d channels, threshold %.1f dB, ratio %.1f, post gain %.1f dB\n",
        id().constData(), m_activeChannels, threshold(), ratio(), postGain());
}

} // namespace Audioweave

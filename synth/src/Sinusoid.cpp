/*
 * Builds the cosine and band noise tables behind an oscillator and turns a frequency into the
 * number used with them. The cosine table is filled during static initialisation; the noise tables
 * are made by the first initNoiseTables call, under a mutex, and published through atomics.
 * frequencyToOmega picks its unit by m_isSinusoid: table steps per sample for a sine, a fractional
 * band index for noise.
 */
#include <Toneforge/Sinusoid.h>

#include <Basalt/Trace.h>
#include <Signalry/AudioModifiers.h>
#include <Signalry/NoiseGenerator.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace Toneforge {

// The extra last element repeats the first, cos(2 pi) = cos(0), so reading the next neighbour
// needs no wrap.
float Sinusoid::m_sinusoidTable[sinusoidTableLength + 1];
std::atomic<const float* const*> Sinusoid::m_noiseTables{nullptr};
std::atomic<int> Sinusoid::m_noiseTableLength{0};

namespace {

struct NoiseBands
{
    float lowestBase = 30.0f;
    float upperLimit = 15000.0f;
    // A quarter tone: 24 bands make an octave, and the factor 24 in relativeFrequencyToNoiseBand
    // must match it.
    float bandRatio = powf(2.0f, 1.0f / 24.0f);
    int referenceSampleRate = 44100;
};

const NoiseBands& noiseBands()
{
    static const NoiseBands bands;
    return bands;
}

// The tables live until the process ends: voices on the audio thread may read them at any time.
struct NoiseTableStore
{
    std::mutex mutex;
    std::vector<std::vector<float>> tables;
    std::vector<const float*> pointers;
};

NoiseTableStore& noiseTableStore()
{
    static NoiseTableStore* store = new NoiseTableStore;
    return *store;
}

const bool sinusoidTableReady = [] {
    Sinusoid::initSinusoidTable();
    return true;
}();

} // namespace

void Sinusoid::initSinusoidTable()
{
    for (int i = 0; i <= sinusoidTableLength; ++i)
        m_sinusoidTable[i] = std::cos(float(i * 2.0 * std::numbers::pi * (1.0 / sinusoidTableLength)));
}

int Sinusoid::initNoiseTables()
{
    NoiseTableStore& store = noiseTableStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // A repeated call must not rebuild: readers may already hold pointers into the published
    // tables.
    if (m_noiseTables.load(std::memory_order_acquire))
        return int(store.tables.size());

    const NoiseBands& bands = noiseBands();
    Signalry::NoiseGenerator generator;
    store.tables.clear();
    float base = bands.lowestBase;
    while (base < bands.upperLimit) {
        const float low = base / (float(bands.referenceSampleRate) * 0.5f);
        const float high = low * bands.bandRatio;
        std::vector<float> table = generator.createLoopingNoiseInBand(noiseTableLength, low, high, -1.0);
        table.resize(noiseTableLength, 0.0f);
        // A table that fails is traced but still added, since leaving it out would shift the index
        // of each higher band.
        if (!Signalry::AudioModifiers::normalize(table, 10.0f))
            Basalt::Trace::error("Sinusoid::initNoiseTables # Normalization failed for base = %f", base);
        store.tables.push_back(std::move(table));
        base *= bands.bandRatio;
    }
    // Moving the vectors of the outer list keeps each table's storage where it is.
    store.pointers.clear();
    for (const std::vector<float>& table : store.tables)
        store.pointers.push_back(table.data());
    // The last table is listed twice, so band + 1 is a valid index even in the top band: 216
    // tables from 30 Hz up give 217 pointers.
    store.pointers.push_back(store.tables.back().data());

    // Stored before the release below, so a reader that acquires a non-null m_noiseTables also
    // sees the length.
    m_noiseTableLength.store(int(store.pointers.size()), std::memory_order_relaxed);
    m_noiseTables.store(store.pointers.data(), std::memory_order_release);
    return int(store.tables.size());
}

float Sinusoid::relativeFrequencyToNoiseBand(float sampleRate, float frequency)
{
    const NoiseBands& bands = noiseBands();
    // At 44100 Hz, 60 Hz lies one octave above 30 Hz and gives band 24.
    const float band
        = 24.0f * std::log2((sampleRate / float(bands.referenceSampleRate)) * frequency / bands.lowestBase);
    if (!(band >= 0.0f)) // below 30 Hz, and anything that is not a number
        return 0.0f;
    const int pointerCount = m_noiseTableLength.load(std::memory_order_acquire);
    // With 217 pointers the cap is 215.99, so the whole part stays at 215 or less and its
    // neighbour exists.
    return std::min(band, float(pointerCount) - 1.01f);
}

float Sinusoid::frequencyToOmega(float sampleRate, float frequency) const
{
    if (!std::isfinite(frequency) || !std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        return 0.0f;
    if (m_isSinusoid)
        return std::clamp(frequency * float(sinusoidTableLength) / sampleRate, -maxSineOmega, maxSineOmega);
    return relativeFrequencyToNoiseBand(sampleRate, frequency);
}

void Sinusoid::setPhase(float phase)
{
    m_phase = phase;
    m_sinePhase = std::uint32_t(phase * float(1u << phaseFractionBits));
    m_sinePhaseLow = 0;
}

} // namespace Toneforge

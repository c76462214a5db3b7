#pragma once

#include <Toneforge/toneforge_export.h>

#include <atomic>
#include <cstdint>

namespace Toneforge {

// The oscillator of one overtone: a sine read from a shared cosine table, or band-limited noise read
// from a shared set of looping noise tables. Frequency (as omega) and amplitude move linearly from
// their old targets to their new ones over one cycle, so layer changes never step the signal.
class TONEFORGE_EXPORT Sinusoid
{
public:
    static constexpr int sinusoidTableLength = 512;
    static constexpr int noiseTableLength = 16384;
    // Beyond this many table positions per sample (about 90 MHz) a sine's omega is held; such a
    // partial is silent anyway, and the limit keeps the fixed-point step in range.
    static constexpr float maxSineOmega = 1048576.0f;

    // A linear ramp towards target. The ramps of all overtones of a voice start and restart
    // together, so the voice keeps their one count of samples left and tells each sample whether
    // the ramp lands: every sample before the last adds one step, the last and all after it are the
    // target itself.
    struct Interpolator
    {
        float step = 0.0f;
        float current = 0.0f;
        float target = 0.0f;

        // Without branches: the inner loop runs it twice per overtone and sample.
        void advance(bool lands) { current = lands ? target : current + step; }
    };

    Sinusoid() = default;

    bool isSinusoid() const { return m_isSinusoid; }
    // The last sample, amplitude applied; the spaces read it.
    float output() const { return m_output; }
    // The read position: in the cosine table for a sine (0 to 512), in the noise table for noise.
    float phase() const { return m_isSinusoid ? float(m_sinePhase) * phaseFraction : m_phase; }
    // For a sine the phase increment per sample in table positions; for noise the fractional
    // index of the noise band.
    const Interpolator& omega() const { return m_omega; }
    const Interpolator& amplitude() const { return m_amplitude; }

    // One sample; lands is true on the last sample of the current ramps and after it.
    inline void synthesizeOneSample(bool lands);

    // Omega for this oscillator's kind. A frequency that is not a finite number gives 0, so a broken
    // layer parameter cannot push the phase out of every range.
    float frequencyToOmega(float sampleRate, float frequency) const;

    // cos(2 pi phase / 2^32), the sine every oscillator plays: a minimax polynomial on the folded
    // phase, -123 dB against the exact sine where the old 512-entry table reached -94.5 dB.
    static inline float cosineOfPhase(std::uint32_t phase);

    static void initSinusoidTable();
    // Builds the noise tables once, on whatever thread calls first, and returns the number of
    // noise bands (216). Later calls return at once.
    static int initNoiseTables();
    // 24 bands per octave above 30 Hz: 0 for 30 Hz and below, at most the last band pair.
    static float relativeFrequencyToNoiseBand(float sampleRate, float frequency);

    // Entry i is cos(2 pi i / 512); entry 512 repeats entry 0 so interpolation needs no wrap.
    static float m_sinusoidTable[sinusoidTableLength + 1];
    // One pointer per noise band, then the last band's once more; null until the tables exist. The
    // pointer is published after the tables and the count, so a reader that sees it sees them.
    static std::atomic<const float* const*> m_noiseTables;
    static std::atomic<int> m_noiseTableLength;

    static constexpr float sinC1 = 9.9999661621e-01f;
    static constexpr float sinC3 = -1.6664828502e-01f;
    static constexpr float sinC5 = 8.3063263757e-03f;
    static constexpr float sinC7 = -1.8363684612e-04f;
    static constexpr float radiansPerPhaseUnit = float(6.283185307179586 / 4294967296.0);
    static constexpr std::uint32_t quarterTurn = 0x40000000u;
    static constexpr std::uint32_t halfTurn = 0x80000000u;

protected:
    friend class PartialRendererAccess;

    // The sine's read position is fixed point, 9 bits of table index and 23 of fraction: it wraps
    // at the table's end by itself, for any step, without a test in the inner loop, and every
    // index it yields lies inside the table.
    static constexpr int phaseFractionBits = 23;
    static constexpr float phaseFraction = 1.0f / float(1u << phaseFractionBits);

    void setPhase(float phase);
    inline void synthesizeSine();
    inline void synthesizeNoise();

    bool m_isSinusoid = true;
    float m_output = 0.0f;
    std::uint32_t m_sinePhase = 0;
    // Below the sine's phase: the fraction of a phase unit that block rendering keeps, so a steady
    // partial keeps its exact phase for any length of play.
    std::uint32_t m_sinePhaseLow = 0;
    // The exact advance per sample of the last steady frequency block rendering saw, kept so that it
    // is worked out again only when the frequency changes.
    float m_exactFrequency = 0.0f;
    float m_exactSampleRate = 0.0f;
    std::uint64_t m_exactIncrement = 0;
    float m_phase = 0.0f; // the noise position
    Interpolator m_omega;
    Interpolator m_amplitude;
};

inline void Sinusoid::synthesizeOneSample(bool lands)
{
    m_omega.advance(lands);
    m_amplitude.advance(lands);
    if (m_isSinusoid)
        synthesizeSine();
    else
        synthesizeNoise();
}

inline void Sinusoid::synthesizeSine()
{
    // Omega is kept within maxSineOmega, so the step fits; a negative one wraps downwards.
    m_sinePhase += std::uint32_t(std::int64_t(m_omega.current * float(1u << phaseFractionBits)));
    m_output = cosineOfPhase(m_sinePhase) * m_amplitude.current;
}

inline float Sinusoid::cosineOfPhase(std::uint32_t phase)
{
    // cos(x) = sin(x + pi/2); a phase whose two top bits differ lies beyond a quarter turn from 0 and
    // is mirrored into [-pi/2, pi/2], where the odd polynomial holds.
    const std::uint32_t u = phase + quarterTurn;
    const bool fold = std::int32_t(u ^ (u << 1)) < 0;
    const std::uint32_t folded = fold ? halfTurn - u : u;
    const float t = float(std::int32_t(folded)) * radiansPerPhaseUnit;
    const float t2 = t * t;
    return t * (sinC1 + t2 * (sinC3 + t2 * (sinC5 + t2 * sinC7)));
}

inline void Sinusoid::synthesizeNoise()
{
    const float* const* tables = m_noiseTables.load(std::memory_order_acquire);
    if (!tables) {
        m_output = 0.0f;
        return;
    }
    float position = m_phase + 1.0f;
    if (!(position < float(noiseTableLength)))
        position = 0.5f;
    m_phase = position;

    const int pointerCount = m_noiseTableLength.load(std::memory_order_relaxed);
    const float band = m_omega.current;
    int k = 0;
    float t = 0.0f;
    if (!(band >= 0.0f)) {
        k = 0;
        t = 0.0f;
    } else if (band >= float(pointerCount - 1)) {
        k = pointerCount - 2;
        t = 1.0f;
    } else {
        k = int(band);
        t = band - float(k);
    }
    const int j = int(position);
    m_output = ((1.0f - t) * tables[k][j] + t * tables[k + 1][j]) * m_amplitude.current;
}

} // namespace Toneforge

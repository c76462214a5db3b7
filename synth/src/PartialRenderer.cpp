/*
 * Renders the sine partials of many voices side by side in lanes and adds them to the output
 * buffers. renderVoices seeds a lane per partial; flushChunk runs the kernel for the current CPU
 * path over a chunk in sub-blocks, sums the lanes into the output and writes the end state back to
 * the overtones. Phases are 32-bit integers whose full range is one turn, so overflow is the wrap.
 * Amplitude and frequency step per sample until a landing sample, then hold their targets. Noise
 * partials bypass the lanes. The CPU path is one process-wide atomic.
 */
#include <Toneforge/PartialRenderer.h>

#include <Toneforge/Sinusoid.h>
#include <Toneforge/Voice.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace Toneforge {

namespace {

constexpr float sinC1 = Sinusoid::sinC1;
constexpr float sinC3 = Sinusoid::sinC3;
constexpr float sinC5 = Sinusoid::sinC5;
constexpr float sinC7 = Sinusoid::sinC7;
constexpr float radiansPerPhaseUnit = Sinusoid::radiansPerPhaseUnit;
constexpr std::uint32_t quarterTurn = Sinusoid::quarterTurn;
constexpr std::uint32_t halfTurn = Sinusoid::halfTurn;
// The largest float below 2^31, so a clamped increment converts to int32 without overflow.
constexpr float maxIncrementDelta = 2147483520.0f;
// One omega unit is 1/512 of a turn: 2^23 * 512 = 2^32 phase units.
constexpr float phaseUnitsPerOmega = float(1u << 23);

using Chunk = PartialRenderer::Chunk;
constexpr int laneGroup = PartialRenderer::laneGroup;

// The kernel over one vector of W lanes, written once with GCC's vector extensions and compiled
// for every path below. The operations per lane are the scalar reference's, in the same order; the
// AVX2 and AVX-512 paths fuse multiply-adds, which moves their samples by rounding only.
template <int W>
struct Vectors
{
    // All three types have 4-byte lanes, so a comparison of one yields a mask that can select
    // lanes of another with ?:.
    typedef float F __attribute__((vector_size(W * 4)));
    typedef std::int32_t I __attribute__((vector_size(W * 4)));
    typedef std::uint32_t U __attribute__((vector_size(W * 4)));
};

// What a run of samples of one vector has to do, decided once per vector and sub-block: whether its
// increments move (a frequency ramp), whether they might leave the int32 range and need clamping,
// and whether its lanes may land on different samples.
enum class Run { Steady, Ramp, RampClamped, Generic };

// Renders samples from..to of one vector and adds them to the mix. For each sample it steps
// amplitude and increment first, then advances the phase, then evaluates the sine, so the first
// sample is already one step along. With Landed set, the caller has put the targets in place and
// the stepping is left out.
template <int W, bool Stereo, Run Kind, bool Landed>
__attribute__((always_inline)) inline void renderRun(typename Vectors<W>::U& phase, const typename Vectors<W>::U base,
    typename Vectors<W>::F& delta, const typename Vectors<W>::F deltaStep, const typename Vectors<W>::F deltaTarget,
    typename Vectors<W>::F& amplitude, const typename Vectors<W>::F amplitudeStep,
    const typename Vectors<W>::F amplitudeTarget, const typename Vectors<W>::I landsAt,
    const typename Vectors<W>::F weightLeft, const typename Vectors<W>::F weightRight, typename Vectors<W>::F& value,
    int firstFrame, int from, int to, float* mix, float* mixRight)
{
    using F = typename Vectors<W>::F;
    using I = typename Vectors<W>::I;
    using U = typename Vectors<W>::U;
    for (int s = from; s < to; ++s) {
        if constexpr (Kind == Run::Generic) {
            // firstFrame + s counts from the start of the cycle, as landsAt does. With landsAt 3,
            // samples 0 to 2 step and sample 3 takes the target itself, which drops the rounding
            // the steps have gathered.
            const I lands = (I{} + (firstFrame + s)) >= landsAt;
            amplitude = lands ? amplitudeTarget : amplitude + amplitudeStep;
            delta = lands ? deltaTarget : delta + deltaStep;
        } else if constexpr (!Landed) {
            amplitude += amplitudeStep;
            if constexpr (Kind != Run::Steady)
                delta += deltaStep;
        }
        if constexpr (Kind == Run::Steady) {
            // Unsigned overflow here is the wrap at a full turn.
            phase += base;
        } else if constexpr (Kind == Run::Ramp) {
            phase += base + U(__builtin_convertvector(delta, I));
        } else {
            // Converting a float outside the int32 range is undefined, so the offset is limited
            // first. Generic runs come through here too, as they are chosen without looking at the
            // range.
            const F clamped = delta < -maxIncrementDelta
                ? F{} - maxIncrementDelta
                : (delta > maxIncrementDelta ? F{} + maxIncrementDelta : delta);
            // A negative offset becomes a large unsigned number, and adding it modulo 2^32
            // subtracts. The fraction is cut off for this sample's advance only; delta itself
            // keeps it.
            phase += base + U(__builtin_convertvector(clamped, I));
        }

        // cos(x) = sin(x + pi/2), folded into [-pi/2, pi/2], where the odd polynomial holds.
        const U u = phase + quarterTurn;
        // The sign bit of u ^ (u << 1) is set when the top two bits of u differ, which is the
        // second and third quarter of the turn. There sin(x) = sin(pi - x) brings the angle back
        // into range. Phase 0 gives u = a quarter turn, top bits 01, folded to half minus quarter
        // = a quarter turn, and the sine is 1 = cos(0).
        const I fold = I(u ^ (u << 1)) < 0;
        const U folded = fold ? U{} + halfTurn - u : u;
        const F t = __builtin_convertvector(I(folded), F) * radiansPerPhaseUnit;
        const F t2 = t * t;
        value = amplitude * (t * (sinC1 + t2 * (sinC3 + t2 * (sinC5 + t2 * sinC7))));

        F sum;
        // A row holds laneGroup running sums for one sample, and mix already points at this
        // vector's column. Lanes stay in their own columns until reduceMix, so the order of
        // additions does not depend on W. memcpy loads and stores the row without alignment or
        // aliasing demands.
        float* row = mix + s * laneGroup;
        std::memcpy(&sum, row, sizeof sum);
        if constexpr (Stereo) {
            sum += value * weightLeft;
            float* rowRight = mixRight + s * laneGroup;
            F sumRight;
            std::memcpy(&sumRight, rowRight, sizeof sumRight);
            sumRight += value * weightRight;
            std::memcpy(rowRight, &sumRight, sizeof sumRight);
        } else {
            sum += value;
        }
        std::memcpy(row, &sum, sizeof sum);
    }
}

// Splits the sub-block at the landing sample so that the inner loops need no test per sample. With
// landing 100, firstFrame 64 and 64 frames, split is 36: samples 0 to 35 step, 36 to 63 hold. A
// landing before the sub-block gives 0, one behind it gives frames.
template <int W, bool Stereo, Run Kind>
__attribute__((always_inline)) inline void renderSplit(typename Vectors<W>::U& phase,
    const typename Vectors<W>::U base, typename Vectors<W>::F& delta, const typename Vectors<W>::F deltaStep,
    const typename Vectors<W>::F deltaTarget, typename Vectors<W>::F& amplitude,
    const typename Vectors<W>::F amplitudeStep, const typename Vectors<W>::F amplitudeTarget,
    const typename Vectors<W>::I landsAt, const typename Vectors<W>::F weightLeft,
    const typename Vectors<W>::F weightRight, typename Vectors<W>::F& value, int landing, int firstFrame,
    int frames, float* mix, float* mixRight)
{
    // Every lane lands on the same sample: ramp up to it, then hold the targets.
    const int split = std::clamp(landing - firstFrame, 0, frames);
    renderRun<W, Stereo, Kind, false>(phase, base, delta, deltaStep, deltaTarget, amplitude, amplitudeStep,
        amplitudeTarget, landsAt, weightLeft, weightRight, value, firstFrame, 0, split, mix, mixRight);
    // A landing exactly at the end of this sub-block is left to the next call, where split is 0
    // and the targets are set before its first sample.
    if (split < frames) {
        amplitude = amplitudeTarget;
        delta = deltaTarget;
        renderRun<W, Stereo, Kind, true>(phase, base, delta, deltaStep, deltaTarget, amplitude, amplitudeStep,
            amplitudeTarget, landsAt, weightLeft, weightRight, value, firstFrame, split, frames, mix, mixRight);
    }
}

// Copies W lanes of the chunk into vectors, picks the cheapest run that fits them and stores back
// what changed. Working on locals lets the compiler keep the state in registers, since writes to
// mix cannot alias it.
template <int W, bool Stereo>
__attribute__((always_inline)) inline void renderLanes(
    Chunk& c, int lane, int firstFrame, int frames, float* mix, float* mixRight)
{
    using F = typename Vectors<W>::F;
    using I = typename Vectors<W>::I;
    using U = typename Vectors<W>::U;
    auto load = [](auto& v, const void* p) { std::memcpy(&v, p, sizeof v); };

    U phase, base;
    F delta, deltaStep, deltaTarget, amplitude, amplitudeStep, amplitudeTarget, weightLeft, weightRight, value;
    I landsAt;
    load(phase, c.phase + lane);
    load(base, c.incrementBase + lane);
    load(delta, c.incrementDelta + lane);
    load(deltaStep, c.incrementStep + lane);
    load(deltaTarget, c.incrementTarget + lane);
    load(amplitude, c.amplitude + lane);
    load(amplitudeStep, c.amplitudeStep + lane);
    load(amplitudeTarget, c.amplitudeTarget + lane);
    load(landsAt, c.landsAt + lane);
    load(weightLeft, c.weightLeft + lane);
    load(weightRight, c.weightRight + lane);
    load(value, c.lastOutput + lane);
    // The lane's column within a mix row. W has to divide laneGroup, or a vector would reach over
    // the end of its row.
    const int slot = lane % laneGroup;
    mix += slot;
    // Mono callers may pass null, which must not be offset.
    if (mixRight)
        mixRight += slot;

    // The lanes of one vector usually share their landing and most partials hold their frequency;
    // the per-sample tests of the general case are only paid where they do not.
    bool sameLanding = true;
    bool steady = true;
    bool withinRange = true;
    for (int j = lane; j < lane + W; ++j) {
        sameLanding = sameLanding && c.landsAt[j] == c.landsAt[lane];
        // The target is tested as well because landing assigns it: a nonzero one would change the
        // increment even without a step.
        steady = steady && c.incrementDelta[j] == 0.0f && c.incrementStep[j] == 0.0f && c.incrementTarget[j] == 0.0f;
        // The furthest the offset can get in this sub-block: its present size plus frames steps.
        // Demanding half the limit leaves room for the rounding of the repeated additions, so the
        // unclamped conversion stays in range.
        const float reach = std::fabs(c.incrementDelta[j]) + std::fabs(c.incrementStep[j]) * float(frames);
        withinRange = withinRange && reach < 0.5f * maxIncrementDelta
            && std::fabs(c.incrementTarget[j]) < 0.5f * maxIncrementDelta;
    }
    const int landing = c.landsAt[lane];
    // Lanes that land on different samples need the test per sample, whatever their increments do,
    // so this case comes first.
    if (!sameLanding)
        renderRun<W, Stereo, Run::Generic, false>(phase, base, delta, deltaStep, deltaTarget, amplitude, amplitudeStep,
            amplitudeTarget, landsAt, weightLeft, weightRight, value, firstFrame, 0, frames, mix, mixRight);
    else if (steady)
        renderSplit<W, Stereo, Run::Steady>(phase, base, delta, deltaStep, deltaTarget, amplitude, amplitudeStep,
            amplitudeTarget, landsAt, weightLeft, weightRight, value, landing, firstFrame, frames, mix, mixRight);
    else if (withinRange)
        renderSplit<W, Stereo, Run::Ramp>(phase, base, delta, deltaStep, deltaTarget, amplitude, amplitudeStep,
            amplitudeTarget, landsAt, weightLeft, weightRight, value, landing, firstFrame, frames, mix, mixRight);
    else
        renderSplit<W, Stereo, Run::RampClamped>(phase, base, delta, deltaStep, deltaTarget, amplitude,
            amplitudeStep, amplitudeTarget, landsAt, weightLeft, weightRight, value, landing, firstFrame, frames, mix,
            mixRight);

    // These four carry over to the next sub-block and to storeLane; the steps, targets and weights
    // stay constant for the cycle.
    std::memcpy(c.phase + lane, &phase, sizeof phase);
    std::memcpy(c.incrementDelta + lane, &delta, sizeof delta);
    std::memcpy(c.amplitude + lane, &amplitude, sizeof amplitude);
    std::memcpy(c.lastOutput + lane, &value, sizeof value);
}

// The last vector may reach past c.lanes: 20 lanes at W = 8 run as 0, 8 and 16, and the third
// covers lanes 16 to 23. The caller must therefore have zeroed lanes 20 to 23.
template <int W, bool Stereo>
__attribute__((always_inline)) inline void renderChunkT(Chunk& c, int firstFrame, int frames, float* mix, float* mixRight)
{
    // Lanes past the last filled one have amplitude 0 and add exact zeros, so whole vectors of them
    // are skipped without changing a sum.
    for (int lane = 0; lane < c.lanes; lane += W)
        renderLanes<W, Stereo>(c, lane, firstFrame, frames, mix, mixRight);
}

void renderScalar(Chunk& c, int firstFrame, int frames, float* mix, float* mixRight, bool stereo)
{
    if (stereo)
        renderChunkT<1, true>(c, firstFrame, frames, mix, mixRight);
    else
        renderChunkT<1, false>(c, firstFrame, frames, mix, mixRight);
}

// Has no target attribute: the compiler turns the 4-lane vectors into whatever the build's
// baseline offers, so this path can be offered on any CPU the program runs on.
void renderSse2(Chunk& c, int firstFrame, int frames, float* mix, float* mixRight, bool stereo)
{
    if (stereo)
        renderChunkT<4, true>(c, firstFrame, frames, mix, mixRight);
    else
        renderChunkT<4, false>(c, firstFrame, frames, mix, mixRight);
}

#if defined(__x86_64__) || defined(__i386__)
// Also switches the AVX cases in kernelFor and isSupported, so a build without these functions
// never names them.
#define KORV_HAS_X86_PATHS 1
// The always_inline templates are compiled anew inside this function under its target attribute,
// which is what turns their vector operations into 8-lane instructions. Without inlining they
// would be built for the baseline.
__attribute__((target("avx2,fma"))) void renderAvx2(
    Chunk& c, int firstFrame, int frames, float* mix, float* mixRight, bool stereo)
{
    if (stereo)
        renderChunkT<8, true>(c, firstFrame, frames, mix, mixRight);
    else
        renderChunkT<8, false>(c, firstFrame, frames, mix, mixRight);
}

__attribute__((target("avx512f"))) void renderAvx512(
    Chunk& c, int firstFrame, int frames, float* mix, float* mixRight, bool stereo)
{
    if (stereo)
        renderChunkT<16, true>(c, firstFrame, frames, mix, mixRight);
    else
        renderChunkT<16, false>(c, firstFrame, frames, mix, mixRight);
}
#endif

using Kernel = void (*)(Chunk&, int, int, float*, float*, bool);

Kernel kernelFor(PartialRenderer::CpuPath path)
{
    switch (path) {
    case PartialRenderer::CpuPath::Scalar:
        return renderScalar;
    case PartialRenderer::CpuPath::Sse2:
        return renderSse2;
#ifdef KORV_HAS_X86_PATHS
    case PartialRenderer::CpuPath::Avx2:
        return renderAvx2;
    case PartialRenderer::CpuPath::Avx512:
        return renderAvx512;
#else
    default:
        break;
#endif
    }
    // Reached for values outside the enum, and for the AVX paths in builds that lack them.
    return renderScalar;
}

PartialRenderer::CpuPath widestSupported()
{
    using P = PartialRenderer::CpuPath;
    // Ordered from wide to narrow, so the first hit is the widest.
    for (P path : {P::Avx512, P::Avx2, P::Sse2}) {
        if (PartialRenderer::isSupported(path))
            return path;
    }
    return P::Scalar;
}

// Picks the starting path: the one named in KORV_SYNTH_CPU_PATH if the CPU has it, otherwise the
// widest supported. An unset or empty variable is silent; an unknown or unsupported name logs a
// warning.
PartialRenderer::CpuPath initialPath()
{
    using P = PartialRenderer::CpuPath;
    const P widest = widestSupported();
    const char* wanted = std::getenv("KORV_SYNTH_CPU_PATH");
    if (!wanted || !*wanted)
        return widest;
    for (P path : {P::Scalar, P::Sse2, P::Avx2, P::Avx512}) {
        if (std::strcmp(wanted, PartialRenderer::name(path)) == 0) {
            if (PartialRenderer::isSupported(path))
                return path;
            Basalt::Trace::warning("PartialRenderer::cpuPath # The CPU has no %s; using %s", wanted,
                PartialRenderer::name(widest));
            return widest;
        }
    }
    Basalt::Trace::warning(
        "PartialRenderer::cpuPath # Unknown path %s in KORV_SYNTH_CPU_PATH; using %s", wanted, PartialRenderer::name(widest));
    return widest;
}

std::atomic<int>& pathStore()
{
    // Initialised once, on first use, so later changes to the environment variable have no effect.
    // setCpuPath can still replace the value.
    static std::atomic<int> path{int(initialPath())};
    return path;
}

// The exact advance of a steady sine per sample, 32 bits of turn and 32 of fraction, from the
// frequency in double precision: the float omega alone would drift by its rounding (6e-8 of the
// frequency, a tenth of a turn of a 1 kHz partial in ten minutes).
std::uint64_t exactIncrement(double frequency, double sampleRate)
{
    // Written as a negated comparison so that a NaN sample rate is caught as well as zero and
    // negative ones.
    if (!std::isfinite(frequency) || !(sampleRate > 0.0))
        return 0;
    double turns = frequency / sampleRate;
    // Whole turns do not change the phase, and floor also makes negative frequencies positive:
    // -0.25 turns per sample becomes 0.75, the same step on the circle.
    turns -= std::floor(turns);
    // Scales by 2^64. 12000 Hz at 48000 Hz is 0.25 turns, so 2^62, whose upper 32 bits are 2^30, a
    // quarter turn.
    const double scaled = turns * 18446744073709551616.0;
    // A tiny negative value can round to exactly 1.0 after the floor, giving 2^64, which does not
    // fit. That is a whole turn, so 0 is the same step.
    if (!(scaled < 18446744073709551616.0) || !(scaled >= 0.0))
        return 0;
    return std::uint64_t(scaled);
}

// A voice's partials as lanes: which overtone each lane came from and how it was seeded.
struct LaneSource
{
    // Points into the voice's overtone vector, which must not be resized until flushChunk has
    // written the lane back.
    Voice::OverTone* overtone = nullptr;
    Voice* voice = nullptr;
    std::uint64_t exact = 0; // the steady increment, 0 when the lane ramps
    bool steady = false;
    // The omega the lane began with; the lane's incrementDelta is an offset from it.
    float omegaStart = 0.0f;
};

} // namespace

// The parts of voices and oscillators the renderer reads and writes back.
class PartialRendererAccess
{
public:
    // Translates an overtone into lane units. A steady partial gets its increment from the
    // frequency parameter in 64 bits; one that ramps, or whose frequency reaches the omega limit,
    // follows the interpolator's omega. source remembers which, because storeLane must write the
    // phase back the same way.
    static void seedLane(Chunk& c, int lane, LaneSource& source, int landsAt, float weightLeft, float weightRight,
        float sampleRate)
    {
        Voice::OverTone& o = *source.overtone;
        const Sinusoid::Interpolator& omega = o.m_omega;
        source.omegaStart = omega.current;
        source.steady = omega.step == 0.0f && omega.current == omega.target;
        const std::uint64_t phase64 = (std::uint64_t(o.m_sinePhase) << 32) | o.m_sinePhaseLow;
        c.phase[lane] = std::uint32_t(phase64 >> 32);
        if (source.steady && std::fabs(o.parameters().frequency) * float(Sinusoid::sinusoidTableLength) / sampleRate
                < Sinusoid::maxSineOmega) {
            const float frequency = o.parameters().frequency;
            // The exact increment is kept in the overtone and recomputed only when the frequency
            // or sample rate differs from the one it was made for.
            if (frequency != o.m_exactFrequency || sampleRate != o.m_exactSampleRate) {
                o.m_exactIncrement = exactIncrement(double(frequency), double(sampleRate));
                o.m_exactFrequency = frequency;
                o.m_exactSampleRate = sampleRate;
            }
            source.exact = o.m_exactIncrement;
            // Adding 2^31 before the shift rounds to the nearest unit: 0x1C0000000 becomes
            // 0x240000000 and then 2, where cutting off would give 1.
            c.incrementBase[lane] = std::uint32_t((source.exact + 0x80000000ull) >> 32);
        } else {
            source.steady = false;
            source.exact = 0;
            // Goes through int64 because converting a negative double straight to unsigned is
            // undefined. Omega -1 gives -8388608, which wraps to 0xFF800000, a step backwards.
            c.incrementBase[lane] = std::uint32_t(std::int64_t(double(omega.current) * double(phaseUnitsPerOmega)));
        }
        // Ramps move a float offset that starts at 0, while the integer base holds the large part,
        // since a float has too few bits for a full 32-bit increment.
        c.incrementDelta[lane] = 0.0f;
        c.incrementStep[lane] = omega.step * phaseUnitsPerOmega;
        // Subtracted in double before narrowing, so that a small difference between two large
        // omegas keeps its digits.
        c.incrementTarget[lane] = float((double(omega.target) - double(omega.current)) * double(phaseUnitsPerOmega));
        c.amplitude[lane] = o.m_amplitude.current;
        c.amplitudeStep[lane] = o.m_amplitude.step;
        c.amplitudeTarget[lane] = o.m_amplitude.target;
        c.landsAt[lane] = landsAt;
        c.weightLeft[lane] = weightLeft;
        c.weightRight[lane] = weightRight;
        c.lastOutput[lane] = 0.0f;
    }

    static void storeLane(const Chunk& c, int lane, const LaneSource& source, int frames)
    {
        Voice::OverTone& o = *source.overtone;
        // The last sample rendered is frames - 1, so the ramp has landed when frames - 1 >=
        // landsAt: landsAt 63 has landed after 64 frames but not after 63.
        const bool landed = frames > c.landsAt[lane];
        if (source.steady) {
            std::uint64_t phase64 = (std::uint64_t(o.m_sinePhase) << 32) | o.m_sinePhaseLow;
            // The overtone still holds the phase from the start of the cycle, so the end phase is
            // computed in one exact step modulo 2^64. The lane's own phase used the rounded
            // increment and is dropped, so its error of up to half a unit per sample does not
            // build up over cycles.
            phase64 += source.exact * std::uint64_t(frames);
            o.m_sinePhase = std::uint32_t(phase64 >> 32);
            o.m_sinePhaseLow = std::uint32_t(phase64);
        } else {
            o.m_sinePhase = c.phase[lane];
        }
        // After landing the target is stored itself, so that the next cycle finds current equal to
        // target and can treat the partial as steady.
        o.m_omega.current = landed ? o.m_omega.target : source.omegaStart + c.incrementDelta[lane] / phaseUnitsPerOmega;
        o.m_amplitude.current = c.amplitude[lane];
        o.m_output = c.lastOutput[lane];
        source.voice->m_outputSum += c.lastOutput[lane];
    }

    // Lets the overtone make its own samples and adds them straight to the output. This skips
    // reduceMix, so the weights passed in must already include the panning gains.
    static void renderNoise(Voice& voice, Voice::OverTone& o, int rampSamples, float weightLeft, float weightRight,
        float* left, float* right, int frames)
    {
        for (int s = 0; s < frames; ++s) {
            // The flag turns true on the ramp's last sample, matching landsAt for the lanes: with
            // rampSamples 4 from s = 3 on, with 0 from the start.
            o.synthesizeOneSample(s >= rampSamples - 1);
            left[s] += o.output() * weightLeft;
            if (right)
                right[s] += o.output() * weightRight;
        }
        voice.m_outputSum += o.output();
    }

    // Every amplitude of the voice's ramps is a finite number within a bound far above any sound and
    // far below where sums of thousands of partials leave the float range.
    static bool hasPlayableAmplitudes(const Voice& voice)
    {
        constexpr float bound = 1e15f;
        for (const Voice::OverTone& o : voice.m_overtones) {
            const Sinusoid::Interpolator& a = o.m_amplitude;
            // Negated so that NaN, which fails any comparison, is rejected too.
            if (!(std::fabs(a.current) <= bound && std::fabs(a.target) <= bound && std::fabs(a.step) <= bound))
                return false;
        }
        return true;
    }

    static int rampSamplesLeft(const Voice& voice) { return voice.m_rampSamplesLeft; }
    static void finishCycle(Voice& voice, int frames)
    {
        // Stops at 0: 100 samples left minus 64 frames leaves 36, and the next 64 frames leave
        // none.
        voice.m_rampSamplesLeft = std::max(voice.m_rampSamplesLeft - frames, 0);
    }
    static void clearOutputSum(Voice& voice) { voice.m_outputSum = 0.0f; }
    static std::vector<Voice::OverTone>& overtones(Voice& voice) { return voice.m_overtones; }
};

PartialRenderer::CpuPath PartialRenderer::cpuPath()
{
    // Relaxed order is enough because no other data is published along with the path.
    return CpuPath(pathStore().load(std::memory_order_relaxed));
}

// An unsupported path is refused and the current one stays. A renderVoices call already running
// keeps the kernel it fetched at its start.
bool PartialRenderer::setCpuPath(CpuPath path)
{
    if (!isSupported(path)) {
        Basalt::Trace::error("PartialRenderer::setCpuPath # The CPU has no %s", name(path));
        return false;
    }
    pathStore().store(int(path), std::memory_order_relaxed);
    return true;
}

bool PartialRenderer::isSupported(CpuPath path)
{
    switch (path) {
    case CpuPath::Scalar:
    case CpuPath::Sse2:
        return true;
#ifdef KORV_HAS_X86_PATHS
    case CpuPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case CpuPath::Avx512:
        return __builtin_cpu_supports("avx512f");
#else
    default:
        return false;
#endif
    }
    return false;
}

// These strings are also the values KORV_SYNTH_CPU_PATH is compared with, so renaming one changes
// what the variable accepts.
const char* PartialRenderer::name(CpuPath path)
{
    switch (path) {
    case CpuPath::Scalar:
        return "scalar";
    case CpuPath::Sse2:
        return "sse2";
    case CpuPath::Avx2:
        return "avx2";
    case CpuPath::Avx512:
        return "avx512";
    }
    return "unknown";
}

// Runs one chunk on the current path and adds to mix, which needs frames * laneGroup floats. The
// caller clears mix and fills the padding lanes beforehand, as flushChunk does.
void PartialRenderer::renderChunk(Chunk& chunk, int firstFrame, int frames, float* mix, float* mixRight, bool stereo)
{
    kernelFor(cpuPath())(chunk, firstFrame, frames, mix, mixRight, stereo);
}

// Adds up the columns of each row, applies the gain once per sample and adds the result to out.
// The kernels share this loop, so the columns are summed in the same order on all paths.
void PartialRenderer::reduceMix(const float* mix, float gain, float* out, int frames)
{
    for (int s = 0; s < frames; ++s) {
        const float* row = mix + s * laneGroup;
        float sum = 0.0f;
        for (int j = 0; j < laneGroup; ++j)
            sum += row[j];
        out[s] += sum * gain;
    }
}

namespace {

// sources[i] tells where lane i of the chunk came from. Both arrays start unfilled: seedLane sets
// the lanes in use and flushChunk the padding.
struct ChunkRun
{
    Chunk chunk;
    LaneSource sources[PartialRenderer::chunkLanes];
};

// Renders the collected lanes over the whole cycle, writes their end state back and empties the
// chunk for reuse. An empty chunk returns at once, so the final call in renderVoices needs no
// test.
void flushChunk(ChunkRun& run, const PartialRenderer::Panning& panning, bool stereo, float* left, float* right,
    int frames, Kernel kernel)
{
    Chunk& c = run.chunk;
    if (c.lanes == 0)
        return;
    // Whole vectors of padding lanes are skipped; the rest of the last one must add zeros.
    const int padded = std::min(PartialRenderer::chunkLanes, (c.lanes + laneGroup - 1) / laneGroup * laneGroup);
    for (int lane = c.lanes; lane < padded; ++lane) {
        c.phase[lane] = 0;
        c.incrementBase[lane] = 0;
        c.incrementDelta[lane] = c.incrementStep[lane] = c.incrementTarget[lane] = 0.0f;
        c.amplitude[lane] = c.amplitudeStep[lane] = c.amplitudeTarget[lane] = 0.0f;
        // May differ from the real lanes' landing and send the last vector through the Generic
        // run; the padding still adds zeros.
        c.landsAt[lane] = 0;
        c.weightLeft[lane] = c.weightRight[lane] = 0.0f;
        c.lastOutput[lane] = 0.0f;
    }
    alignas(64) float mix[PartialRenderer::subBlockFrames * laneGroup];
    alignas(64) float mixRight[PartialRenderer::subBlockFrames * laneGroup];
    // Sub-blocks bound the stack buffers whatever the cycle length. first goes to the kernel so
    // that landsAt can stay relative to the start of the cycle.
    for (int first = 0; first < frames; first += PartialRenderer::subBlockFrames) {
        const int n = std::min(PartialRenderer::subBlockFrames, frames - first);
        std::fill_n(mix, n * laneGroup, 0.0f);
        if (stereo)
            std::fill_n(mixRight, n * laneGroup, 0.0f);
        kernel(c, first, n, mix, mixRight, stereo);
        PartialRenderer::reduceMix(mix, panning.gainLeft, left + first, n);
        if (stereo)
            PartialRenderer::reduceMix(mixRight, panning.gainRight, right + first, n);
    }
    // Runs after the last sub-block, because storeLane takes frames as the length of the whole
    // cycle.
    for (int lane = 0; lane < c.lanes; ++lane)
        PartialRendererAccess::storeLane(c, lane, run.sources[lane], frames);
    c.lanes = 0;
}

} // namespace

// Adds one cycle of the active voices to the buffers, which it does not clear. right is used only
// when panning has positions, and may be null otherwise.
void PartialRenderer::renderVoices(const std::vector<Voice*>& voices, const Panning& panning, float* left,
    float* right, int frames, float sampleRate)
{
    if (frames <= 0 || voices.empty())
        return;
    const bool stereo = panning.positions != nullptr;
    const Kernel kernel = kernelFor(cpuPath());
    ChunkRun run;
    run.chunk.lanes = 0;

    for (Voice* voice : voices) {
        if (!voice->isActive())
            continue;
        // Checked before any of the voice's lanes are seeded, so the other voices in the chunk
        // still play.
        if (!PartialRendererAccess::hasPlayableAmplitudes(*voice)) {
            // Its sum would turn the whole output into infinities or NaN.
            Basalt::Trace::error(
                "PartialRenderer::renderVoices # Key %d has partials whose amplitude is not a finite number; silenced",
                int(voice->key()));
            voice->finish();
            continue;
        }
        // The sum is rebuilt from the last sample of each partial. It has to be cleared before the
        // first flush, since the voice's partials may be spread over several chunks.
        PartialRendererAccess::clearOutputSum(*voice);
        const int rampSamples = PartialRendererAccess::rampSamplesLeft(*voice);
        // The ramp's last sample takes the target: 64 samples left land on sample 63, and 1 or 0
        // left land on sample 0.
        const int landsAt = std::max(rampSamples - 1, 0);
        const std::uint32_t base = panning.offset + static_cast<std::uint32_t>(int(voice->key()));
        std::vector<Voice::OverTone>& overtones = PartialRendererAccess::overtones(*voice);
        for (size_t i = 0; i < overtones.size(); ++i) {
            float weightLeft = 1.0f;
            float weightRight = 0.0f;
            if (stereo) {
                // Steps through a table of 64 left weights and wraps at its end, so neighbouring
                // partials take neighbouring entries. With offset 0 and key 60, partial 5 uses
                // entry 65 & 63 = 1. The right weight is the remainder to 1.
                weightLeft = panning.positions[(static_cast<std::uint32_t>(i) + base) & 63u];
                weightRight = 1.0f - weightLeft;
            }
            Voice::OverTone& overtone = overtones[i];
            if (!overtone.isSinusoid()) {
                PartialRendererAccess::renderNoise(*voice, overtone, rampSamples,
                    stereo ? weightLeft * panning.gainLeft : panning.gainLeft, weightRight * panning.gainRight, left,
                    stereo ? right : nullptr, frames);
                continue;
            }
            const int lane = run.chunk.lanes++;
            run.sources[lane] = LaneSource{&overtone, voice};
            PartialRendererAccess::seedLane(run.chunk, lane, run.sources[lane], landsAt, weightLeft, weightRight,
                sampleRate);
            // Flushing as soon as the chunk is full keeps the next lane index in range. Partials
            // of different voices may share a chunk.
            if (run.chunk.lanes == chunkLanes)
                flushChunk(run, panning, stereo, left, right, frames, kernel);
        }
    }
    flushChunk(run, panning, stereo, left, right, frames, kernel);
    for (Voice* voice : voices) {
        if (voice->isActive())
            PartialRendererAccess::finishCycle(*voice, frames);
    }
}

} // namespace Toneforge

#pragma once

#include <Toneforge/toneforge_export.h>

#include <cstdint>
#include <vector>

namespace Toneforge {

class Voice;

// Renders a whole cycle of the partials of many voices at once, from contiguous arrays, instead of
// one sample at a time through the voice, its overtones and the space. The sine partials of a sound's
// playing voices are copied into lanes of a fixed-size chunk, rendered by a SIMD kernel chosen for the
// CPU at run time, and their state is written back, so layers, spaces and the public classes see the
// oscillators exactly as the per-sample path leaves them. Noise partials keep their tables and run
// sample by sample beside the kernel.
//
// Every CPU path does the same arithmetic on the same lanes in the same order (sums are taken over a
// fixed 16-lane layout), so the paths part only where the wider ones fuse a multiply and an add; the
// scalar path is the reference the others are tested against.
//
// Audio thread: render() allocates nothing and takes no lock; its buffers live on the stack (about
// 20 KB), sized by the chunk and the sub-block below.
class TONEFORGE_EXPORT PartialRenderer
{
public:
    enum class CpuPath { Scalar, Sse2, Avx2, Avx512 };

    // The lanes a kernel call renders; a multiple of the widest vector.
    static constexpr int chunkLanes = 256;
    static constexpr int laneGroup = 16;
    // A cycle is rendered in sub-blocks of at most this many frames.
    static constexpr int subBlockFrames = 128;

    // Where the partials of one voice go: null positions put everything into the left buffer with
    // weight 1 (mono); otherwise partial i of a voice with key k sits at
    // positions[(i + offset + k) mod 64], p parts to the left and 1 - p to the right.
    struct Panning
    {
        const float* positions = nullptr;
        std::uint32_t offset = 0;
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
    };

    // The state of the sine lanes of one chunk, structure of arrays. Phase is a 32-bit turn (2^32 is
    // one period); increments are per sample in the same unit. During a ramp the increment moves by
    // incrementStep per sample (in units of the phase), landing on incrementTarget; amplitudes ramp
    // the same way. A lane lands on the sample whose index within the cycle reaches landsAt.
    struct Chunk
    {
        alignas(64) std::uint32_t phase[chunkLanes];
        alignas(64) std::uint32_t incrementBase[chunkLanes];
        alignas(64) float incrementDelta[chunkLanes];
        alignas(64) float incrementStep[chunkLanes];
        alignas(64) float incrementTarget[chunkLanes];
        alignas(64) float amplitude[chunkLanes];
        alignas(64) float amplitudeStep[chunkLanes];
        alignas(64) float amplitudeTarget[chunkLanes];
        alignas(64) std::int32_t landsAt[chunkLanes];
        alignas(64) float weightLeft[chunkLanes];
        alignas(64) float weightRight[chunkLanes];
        // The last sample of each lane, amplitude applied.
        alignas(64) float lastOutput[chunkLanes];
        int lanes = 0;
    };

    // The path in use: the widest the CPU offers, unless KORV_SYNTH_CPU_PATH (scalar, sse2, avx2,
    // avx512) or setCpuPath chose another.
    static CpuPath cpuPath();
    // False, with a trace and nothing changed, when the CPU lacks the path.
    [[nodiscard]] static bool setCpuPath(CpuPath path);
    static bool isSupported(CpuPath path);
    static const char* name(CpuPath path);

    // Adds the cycle of every active voice's partials into left (and right, when panned; right may
    // be left). frames is the cycle's length, the voices' ramps count from its first sample. Leaves
    // each oscillator, its ramps, the voices' ramp counts and last outputs as frames calls of
    // Voice::synthesizeOneSample would.
    static void renderVoices(const std::vector<Voice*>& voices, const Panning& panning, float* left, float* right,
        int frames, float sampleRate);

    // The kernel alone: sample frames of the chunk's lanes, starting at sample firstFrame of the
    // cycle, are added into mix (frames x laneGroup floats, per sample the lanes' sums by lane slot)
    // and, when stereo, mixRight. Lane state advances.
    static void renderChunk(Chunk& chunk, int firstFrame, int frames, float* mix, float* mixRight, bool stereo);
    // Sums the lane slots of each sample in a fixed order and adds them, times gain, into out.
    static void reduceMix(const float* mix, float gain, float* out, int frames);
};

} // namespace Toneforge

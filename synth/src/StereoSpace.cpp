/*
 * Spreads the overtones of a sound between left and right by a table of pseudo-random positions.
 * setWidth fills the table; collectCycle hands it to PartialRenderer for a whole cycle, while
 * collect mixes a single frame itself with the same offset and gains.
 */
#include <Toneforge/StereoSpace.h>

#include <Toneforge/Context.h>
#include <Toneforge/PartialRenderer.h>
#include <Toneforge/Sound.h>
#include <Toneforge/Voice.h>

#include <Mathic/RandomUniform.h>

#include <algorithm>
#include <cstdint>

namespace Toneforge {

namespace {

// Every stereo engine draws the same pattern; only its spread changes with the width.
constexpr std::uint64_t positionSeed = 12345;

} // namespace

StereoSpace::StereoSpace(float width)
{
    setWidth(width);
}

StereoSpace::~StereoSpace() = default;

void StereoSpace::setWidth(float width)
{
    const float w = std::clamp(width, 0.0f, 1.0f);
    Mathic::RandomUniform random(positionSeed);
    // Width scales the distance from the centre 0.5: at 0.3 a draw of 1 gives 0.65 and -1 gives
    // 0.35, while width 0 puts the overtones at 0.5.
    for (float& position : m_positions)
        position = random.rand11() * 0.5f * w + 0.5f;
}

namespace {

// Unsigned arithmetic wraps modulo 2^32, a multiple of the table size, so any key (negative ones
// included) picks a position inside the table.
std::uint32_t positionOffset(const Sound& sound)
{
    // Taken from the address, so a sound keeps its pattern for as long as it lives.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&sound) >> 8);
}

} // namespace

void StereoSpace::collectCycle(float* left, float* right, int frames, Sound& sound, const Context& context)
{
    PartialRenderer::Panning panning;
    panning.positions = m_positions;
    panning.offset = positionOffset(sound);
    panning.gainLeft = (1.0f - m_panning) * m_gain;
    panning.gainRight = m_gain * m_panning;
    PartialRenderer::renderVoices(sound.voicesToPlay(), panning, left, right, frames, context.sampleRate());
}

void StereoSpace::collect(float* frame, Sound& sound, const Context&)
{
    const float gainLeft = (1.0f - m_panning) * m_gain;
    const float gainRight = m_gain * m_panning;
    const std::uint32_t offset = positionOffset(sound);
    float left = 0.0f;
    float right = 0.0f;
    for (const Voice* voice : sound.voicesToPlay()) {
        if (!voice->isActive())
            continue;
        const std::uint32_t base = offset + static_cast<std::uint32_t>(int(voice->key()));
        const std::vector<Voice::OverTone>& overtones = voice->overtones();
        for (size_t i = 0; i < overtones.size(); ++i) {
            // The mask needs a power-of-two table. p weights left and 1 - p right, so the two
            // shares of an overtone add up to its output; m_panning runs the other way, with 1
            // meaning fully right.
            const float p = m_positions[(static_cast<std::uint32_t>(i) + base) & (positionCount - 1)];
            const float s = overtones[i].output();
            left += p * s;
            right += (1.0f - p) * s;
        }
    }
    frame[0] += left * gainLeft;
    frame[1] += right * gainRight;
}

} // namespace Toneforge

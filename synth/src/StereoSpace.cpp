#include <Toneforge/StereoSpace.h>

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
    for (float& position : m_positions)
        position = random.rand11() * 0.5f * w + 0.5f;
}

void StereoSpace::collect(float* frame, Sound& sound, const Context&)
{
    const float gainLeft = (1.0f - m_panning) * m_gain;
    const float gainRight = m_gain * m_panning;
    // Unsigned arithmetic wraps modulo 2^32, a multiple of the table size, so any key (negative
    // ones included) picks a position inside the table.
    const auto offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&sound) >> 8);
    float left = 0.0f;
    float right = 0.0f;
    for (const Voice* voice : sound.voicesToPlay()) {
        if (!voice->isActive())
            continue;
        const std::uint32_t base = offset + static_cast<std::uint32_t>(int(voice->key()));
        const std::vector<Voice::OverTone>& overtones = voice->overtones();
        for (size_t i = 0; i < overtones.size(); ++i) {
            const float p = m_positions[(static_cast<std::uint32_t>(i) + base) & (PositionCount - 1)];
            const float s = overtones[i].output();
            left += p * s;
            right += (1.0f - p) * s;
        }
    }
    frame[0] += left * gainLeft;
    frame[1] += right * gainRight;
}

} // namespace Toneforge

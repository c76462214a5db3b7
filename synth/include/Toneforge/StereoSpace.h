#pragma once

#include <Toneforge/SpaceEngine.h>
#include <Toneforge/toneforge_export.h>

namespace Toneforge {

// Spreads the partials of each voice over the stereo field: every overtone sits at a fixed position
// drawn once from a seeded sequence, so chords and rich timbres sound wide. The positions depend on
// the key and on the sound, so the same key on two sounds usually lands elsewhere.
class TONEFORGE_EXPORT StereoSpace : public SpaceEngine
{
public:
    static constexpr int positionCount = 64;

    explicit StereoSpace(float width = 0.3f);
    ~StereoSpace() override;

    // 0 puts every partial in the centre, 1 spreads them over the whole field. Clamped to 0 to 1.
    void setWidth(float width);
    // The share of the right channel; 0.5 is the centre. Not range-checked.
    void setPanning(float panning) { m_panning = panning; }
    float panning() const { return m_panning; }
    // Each in 0 to 1; a partial at p goes p parts to the left and 1 - p to the right.
    const float* positions() const { return m_positions; }

    void collect(float* frame, Sound& sound, const Context& context) override;
    void collectCycle(float* left, float* right, int frames, Sound& sound, const Context& context) override;

private:
    float m_positions[positionCount] = {};
    float m_panning = 0.5f;
};

} // namespace Toneforge

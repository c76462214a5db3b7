#pragma once

#include <Playfield/PitchToPixel.h>
#include <Playfield/playfield_export.h>

namespace Playfield {

// Equal distance per semitone: the reference note at the reference y.
class PLAYFIELD_EXPORT PitchToPixelLinear : public PitchToPixel
{
public:
    explicit PitchToPixelLinear(
        float pixelsPerSemitone = 20.0f, float referenceNote = 69.0f, float referenceY = 500.0f);
    float noteNumberToY(float noteNumber) const override;

private:
    float m_pixelsPerSemitone;
    float m_referenceNote;
    float m_referenceY;
};

} // namespace Playfield

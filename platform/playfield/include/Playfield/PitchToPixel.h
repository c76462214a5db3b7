#pragma once

#include <Playfield/playfield_export.h>

namespace Playfield {

// Where a pitch lies on the screen vertically, in scene units; higher pitches lie higher (smaller y).
class PLAYFIELD_EXPORT PitchToPixel
{
public:
    virtual ~PitchToPixel();
    // The note number may be fractional (cents between notes).
    virtual float noteNumberToY(float noteNumber) const = 0;
    // Frequencies of 0 or below give the y of the lowest MIDI note.
    float frequencyToY(float frequency, float a4 = 440.0f) const;
    static float frequencyToNoteNumber(float frequency, float a4 = 440.0f);
};

} // namespace Playfield

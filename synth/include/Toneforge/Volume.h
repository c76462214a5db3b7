#pragma once

#include <Toneforge/toneforge_export.h>

namespace Toneforge {

// Dynamics, softest to loudest, then two values that are no level of their own: invalid (no dynamics
// known) and sf, which plays as f.
enum Volume : int {
    VolumePpp = 0,
    VolumePp = 1,
    VolumeP = 2,
    VolumeMp = 3,
    VolumeMf = 4,
    VolumeF = 5,
    VolumeFf = 6,
    VolumeFff = 7,
    VolumeInvalid = 8,
    VolumeSf = 9,
};

// The volume whose text ("ppp" to "fff", "invalid", "sf") equals text exactly; VolumeMf with *ok false
// when none does. ok may be null.
TONEFORGE_EXPORT Volume stringToVolume(const char* text, bool* ok);
// "ppp" to "fff" for the eight levels. Null for every other value, VolumeInvalid and VolumeSf
// included: callers that format the result must check it.
TONEFORGE_EXPORT const char* volumeToString(Volume volume);
// Nearest level of a velocity 0 to 1, rounding just below halves: 0.5 gives VolumeMp.
TONEFORGE_EXPORT Volume velocityToVolume(float velocity);
// Velocity * 7, kept inside 0..7.
TONEFORGE_EXPORT float velocityToVolumeF(float velocity);
// The level / 7, kept inside 0..1; sf plays as f.
TONEFORGE_EXPORT float volumeToVelocity(Volume volume);
TONEFORGE_EXPORT float volumeToVelocityF(float volume);

} // namespace Toneforge

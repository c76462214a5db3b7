#include <Toneforge/Volume.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Toneforge {

namespace {

constexpr const char* volumeTexts[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "invalid", "sf"};
constexpr int volumeTextCount = int(std::size(volumeTexts));

// Values that play as another level. The table ends at its first VolumeInvalid row.
struct VolumeAlias
{
    Volume volume;
    Volume replacement;
};
constexpr VolumeAlias volumeAliases[] = {{VolumeSf, VolumeF}, {VolumeInvalid, VolumeInvalid}};

Volume playedVolume(Volume volume)
{
    if (volume < VolumeInvalid)
        return volume;
    for (const VolumeAlias& alias : volumeAliases) {
        if (alias.volume == VolumeInvalid)
            break;
        if (alias.volume == volume)
            return alias.replacement;
    }
    return volume;
}

} // namespace

Volume stringToVolume(const char* text, bool* ok)
{
    for (int i = 0; text && i < volumeTextCount; ++i) {
        if (std::strcmp(text, volumeTexts[i]) == 0) {
            if (ok)
                *ok = true;
            return Volume(i);
        }
    }
    if (ok)
        *ok = false;
    return VolumeMf;
}

const char* volumeToString(Volume volume)
{
    if (volume < VolumePpp || volume > VolumeFff)
        return nullptr;
    return volumeTexts[volume];
}

Volume velocityToVolume(float velocity)
{
    // A NaN velocity counts as silent, like any velocity that is not above 0.
    if (!(velocity > 0.0f))
        return VolumePpp;
    if (velocity >= 1.0f)
        return VolumeFff;
    // 0.49, not 0.5: a velocity of exactly one half is mp, not mf.
    return Volume(int(velocity * 7.0f + 0.49f));
}

float velocityToVolumeF(float velocity)
{
    if (velocity <= 0.0f)
        return 0.0f;
    if (velocity >= 1.0f)
        return 7.0f;
    return velocity * 7.0f;
}

float volumeToVelocity(Volume volume)
{
    // The softest mark still sounds: ppp lies half a step below pp, and reads back as ppp.
    const Volume played = playedVolume(volume);
    return played == VolumePpp ? 0.5f / 7.0f : volumeToVelocityF(float(played));
}

float volumeToVelocityF(float volume)
{
    const float velocity = volume / 7.0f;
    if (velocity < 0.0f)
        return 0.0f;
    return std::min(velocity, 1.0f);
}

} // namespace Toneforge

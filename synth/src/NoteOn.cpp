#include "NoteNameTable.h"

#include <Toneforge/NoteOn.h>

#include <array>
#include <cmath>

namespace Toneforge {

NoteOn::NoteOn()
    : NoteOn(0, 0, 0.0f, 1.0f)
{ }

NoteOn::NoteOn(int channel, NoteNumber key, float velocity01, float frequencyOffsetMultiplier)
    : MusicEvent(channel)
    , m_key(key)
    , m_frequencyOffsetMultiplier(frequencyOffsetMultiplier)
    , m_velocity01(velocity01)
{ }

NoteOn::NoteOn(int channel, int key, float velocity01, float frequencyOffsetMultiplier)
    : NoteOn(channel, NoteNumber(key), velocity01, frequencyOffsetMultiplier)
{ }

NoteOn::~NoteOn() = default;

float NoteOn::pitch(float a4) const
{
    return keyToFrequencyI(m_key, a4) * m_frequencyOffsetMultiplier;
}

// The exponent is formed in float and the power taken in double, so that every caller of the system
// gets the same frequency for a key to the last bit.
float NoteOn::keyToFrequencyF(float key, float a4)
{
    const float exponent = (key - 69.0f) / 12.0f;
    return float(std::pow(2.0, double(exponent)) * double(a4));
}

float NoteOn::keyToFrequencyI(int key, float a4)
{
    const float exponent = float(key - 69) / 12.0f;
    return float(std::pow(2.0, double(exponent)) * double(a4));
}

float NoteOn::frequencyToKeyF(float hz, float a4)
{
    if (hz < 1.0f)
        return -100.0f;
    const float ratio = hz / a4;
    return std::log(ratio) / std::log(2.0f) * 12.0f + 69.0f;
}

int NoteOn::frequencyToKeyI(float hz, float a4)
{
    const float key = frequencyToKeyF(hz, a4);
    // A NaN or infinite key has no int; rounding it would give an unspecified number.
    if (!std::isfinite(key))
        return -100;
    return int(std::lround(key));
}

float NoteOn::semitoneMultiplier()
{
    static const float multiplier = float(std::pow(2.0, 1.0 / 12.0));
    return multiplier;
}

float NoteOn::semitoneMultiplier(float semitones)
{
    return std::pow(2.0f, semitones / 12.0f);
}

float NoteOn::multiplierToSemitones(float multiplier)
{
    return std::log(multiplier) / std::log(2.0f) * 12.0f;
}

QString NoteOn::keyToNoteName(int key)
{
    static const std::array<QString, 12> names = [] {
        std::array<QString, 12> built;
        for (int i = 0; i < 12; ++i)
            built[i] = QString::fromLatin1(noteNameTable[i]);
        return built;
    }();
    return names[noteNameIndex(key, 75)];
}

} // namespace Toneforge

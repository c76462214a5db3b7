#pragma once

namespace Toneforge {

// Note names from A upwards. (key + 75) mod 12 picks a key's name without its octave and
// (key + 99) mod 12 with it; both put C at keys divisible by 12.
inline constexpr const char* noteNameTable[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

// The index into noteNameTable for (key + offset) mod 12, in range for every key.
inline int noteNameIndex(int key, int offset)
{
    const long long shifted = static_cast<long long>(key) + offset;
    return static_cast<int>(((shifted % 12) + 12) % 12);
}

} // namespace Toneforge

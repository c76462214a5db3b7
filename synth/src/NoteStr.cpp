/*
 * Formats a key as note name and octave after clamping it to 0..127: 60 gives C4, 0 gives C-1.
 */
#include "NoteNameTable.h"

#include <Toneforge/NoteStr.h>

#include <algorithm>
#include <cstdio>

namespace Toneforge {

NoteStr noteNumberToString(NoteNumber key)
{
    const int clamped = std::clamp(int(key), 0, 127);
    NoteStr text;
    std::snprintf(
        text.buffer(), NoteStr::capacity, "%s%d", noteNameTable[noteNameIndex(clamped, 99)], clamped / 12 - 1);
    return text;
}

} // namespace Toneforge

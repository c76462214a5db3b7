#pragma once

#include <Toneforge/NoteNumber.h>
#include <Toneforge/toneforge_export.h>

namespace Toneforge {

// A short text returned by value, so that a caller can hand it straight to a printf-style trace:
// Trace::debug("... %s", noteNumberToString(key).c_str()).
class TONEFORGE_EXPORT NoteStr
{
public:
    static constexpr int capacity = 12;

    NoteStr() = default;

    const char* c_str() const { return m_text; }
    // Room for capacity - 1 characters and the terminating zero.
    char* buffer() { return m_text; }

private:
    char m_text[capacity] = {};
};

// The note name with its octave: "C4" for 60, "A4" for 69, "A#4" for 70. The key is clamped to 0..127
// first ("C-1" to "G9").
TONEFORGE_EXPORT NoteStr noteNumberToString(NoteNumber key);

} // namespace Toneforge

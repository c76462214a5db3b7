#pragma once

#include <Widgetry/widgetry_export.h>

#include <cstdint>

namespace Widgetry {

// The text of a 64-bit identifier, held by value so that a trace can take it straight:
// Trace::error("... %s", intIdToStr(id).c_str()). No allocation, so the audio thread may use it.
struct IntIdStr
{
    // The largest identifier has 20 decimal digits.
    static constexpr int capacity = 24;

    const char* c_str() const { return m_text; }

    char m_text[capacity] = {};
};

// The identifier in decimal; 0 (no identifier) is "0".
WIDGETRY_EXPORT IntIdStr intIdToStr(uint64_t id);

} // namespace Widgetry

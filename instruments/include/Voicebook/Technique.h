#pragma once

#include <Voicebook/voicebook_export.h>

#include <cstdint>

namespace Voicebook {

// How a sound or a note is played. One byte wide in every stream format.
enum class Technique : uint8_t { none = 0, pizz = 1, arco = 2, ricochet = 3, plucked = 4, steadyblow = 5 };

// The technique's name; a value outside the enumeration gives "none".
VOICEBOOK_EXPORT const char* techniqueToString(Technique technique);

} // namespace Voicebook

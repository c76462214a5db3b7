#pragma once

#include <bit>
#include <type_traits>

namespace Wirepack {

// Items are stored in the machine's byte order and read back in place, which is the little-endian
// order of the formats only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the stream formats are little-endian");

// A fixed-width value that the streams store in its own width: a number, a bool or an enumeration of
// 1, 2, 4 or 8 bytes.
template <class T>
concept StreamValue = (std::is_arithmetic_v<T> || std::is_enum_v<T>)&&(
    sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// Values that fill whole 4-byte items: a run of them in a stream is exactly their bytes in memory, so
// vectors of them are copied in one piece.
template <class T>
concept PackedStreamValue = StreamValue<T> && !std::is_same_v<T, bool> && sizeof(T) % 4 == 0;

} // namespace Wirepack

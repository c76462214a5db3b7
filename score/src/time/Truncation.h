#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Scorebase {

// Truncates toward zero like a cast to int, but a value outside the int range (or not a number, which
// gives 0) saturates instead of being undefined: song times and signatures can come from byte streams.
inline int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// Rounds halves away from zero, saturating like truncateToInt.
inline int roundToInt(double value)
{
    return truncateToInt(value < 0 ? value - 0.5 : value + 0.5);
}

} // namespace Scorebase

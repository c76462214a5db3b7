#pragma once

#include <limits>

namespace KorvCore {

// A Qt timer takes an int of milliseconds and refuses negative ones, so a limit given in seconds is
// mapped onto what a timer can do: zero or less (and NaN) becomes 0, the timer's next chance, and a
// limit beyond about 24.8 days is capped there instead of overflowing.
inline int timerMilliseconds(float seconds)
{
    const double milliseconds = static_cast<double>(seconds) * 1000.0;
    if (!(milliseconds > 0.0))
        return 0;
    if (milliseconds >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(milliseconds);
}

} // namespace KorvCore

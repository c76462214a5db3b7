/*
 * Reads the steady clock in nanoseconds and converts between seconds and 2^-24 second units.
 */
#include <Basalt/TimeStamp.h>

#include <chrono>
#include <cmath>

namespace Basalt {

TimeStamp TimeStamp::currentTime()
{
    using namespace std::chrono;
    const auto sinceEpoch = steady_clock::now().time_since_epoch();
    const auto nanos = duration_cast<nanoseconds>(sinceEpoch).count();
    // 2^24 units per second: nanos * 2^24 / 1e9, split so the product cannot overflow.
    const std::int64_t seconds = nanos / 1000000000;
    const std::int64_t rest = nanos % 1000000000;
    // 1.5 s gives 16777216 + (500000000 << 24) / 1000000000 = 16777216 + 8388608 = 25165824. rest
    // is below 2^30, so its shifted value stays below 2^54.
    const std::int64_t units = (seconds << 24) + (rest << 24) / 1000000000;
    // Zero would read as "not set".
    return TimeStamp(units > 0 ? units : 1);
}

TimeStamp TimeStamp::fromSecondsD(double seconds)
{
    return TimeStamp(static_cast<std::int64_t>(std::llround(seconds * unitsPerSecond)));
}

double TimeStamp::sinceSecondsD() const
{
    return (currentTime() - *this).toSecondsD();
}

} // namespace Basalt

#pragma once

#include <Basalt/basalt_export.h>

#include <compare>
#include <cstdint>

namespace Basalt {

// A moment on the monotonic clock as a count of 2^-24 seconds (about 60 ns). Zero means "not set";
// currentTime() is always greater than zero.
class BASALT_EXPORT TimeStamp
{
public:
    static constexpr double unitsPerSecond = 16777216.0;

    constexpr TimeStamp() = default;
    constexpr explicit TimeStamp(std::int64_t units)
        : m_units(units)
    { }

    static TimeStamp currentTime();
    static TimeStamp fromSecondsD(double seconds);

    constexpr std::int64_t value() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }

    double toSecondsD() const { return static_cast<double>(m_units) / unitsPerSecond; }
    // Seconds from this moment until now.
    double sinceSecondsD() const;

    constexpr TimeStamp operator-(const TimeStamp& other) const { return TimeStamp(m_units - other.m_units); }
    constexpr TimeStamp operator+(const TimeStamp& other) const { return TimeStamp(m_units + other.m_units); }
    constexpr auto operator<=>(const TimeStamp& other) const = default;

private:
    std::int64_t m_units = 0;
};

} // namespace Basalt

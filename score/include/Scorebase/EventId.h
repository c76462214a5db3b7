#pragma once

#include <compare>
#include <cstdint>

namespace Scorebase {

// Identifies one score event within a song; 0 is no identifier. Tracks hand identifiers out as events
// are added, and the MusicXML write-back finds an event's document nodes by it.
class EventId
{
public:
    constexpr EventId() = default;
    constexpr explicit EventId(uint64_t value)
        : m_value(value)
    { }

    constexpr uint64_t value() const { return m_value; }
    constexpr bool isValid() const { return m_value != 0; }

    constexpr auto operator<=>(const EventId& other) const = default;

private:
    uint64_t m_value = 0;
};

} // namespace Scorebase

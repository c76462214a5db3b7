#pragma once

#include <KorvCore/korvcore_export.h>

#include <compare>
#include <cstdint>
#include <functional>

namespace KorvCore {

// Names one registered listener so that it can be removed again. Ids come from one process-wide
// counter and are never reused; the default value 0 names no listener.
class KORVCORE_EXPORT ListenerId
{
public:
    constexpr ListenerId() = default;
    constexpr explicit ListenerId(std::uint64_t value) : m_value(value) { }

    // A fresh id, never 0; any thread.
    static ListenerId next();

    constexpr std::uint64_t value() const { return m_value; }
    constexpr bool isValid() const { return m_value != 0; }
    constexpr explicit operator bool() const { return isValid(); }

    constexpr auto operator<=>(const ListenerId&) const = default;

private:
    std::uint64_t m_value = 0;
};

} // namespace KorvCore

template <>
struct std::hash<KorvCore::ListenerId>
{
    std::size_t operator()(const KorvCore::ListenerId& id) const noexcept { return std::hash<std::uint64_t>()(id.value()); }
};

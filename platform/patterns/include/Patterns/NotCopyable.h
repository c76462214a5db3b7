#pragma once

namespace Patterns {

// Base for classes whose identity matters (they are shared through pointers, hold locks or
// registrations): copying one would duplicate what must stay unique.
class NotCopyable
{
public:
    NotCopyable(const NotCopyable&) = delete;
    NotCopyable& operator=(const NotCopyable&) = delete;

protected:
    NotCopyable() = default;
    ~NotCopyable() = default;
};

} // namespace Patterns

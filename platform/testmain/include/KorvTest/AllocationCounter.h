#pragma once

namespace KorvTest {

// Counts the heap allocations that its own thread makes while it lives, for tests of code that
// must not allocate (what runs on the audio thread). It sees them through the address
// sanitizer's allocation hooks, so it counts only in the sanitizer build; elsewhere isAvailable()
// is false and such a test skips itself. Counters nest; the inner one counts alone.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int count() const { return m_count; }

    static bool isAvailable();
    // The test main calls it first, before any other thread runs.
    static void installHooks();

private:
    int m_count = 0;
    int* m_outer = nullptr;
};

} // namespace KorvTest

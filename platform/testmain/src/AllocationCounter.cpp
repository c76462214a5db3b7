/*
 * Counts through a thread-local pointer to the innermost live counter, which the constructor sets
 * and the destructor puts back to the outer one. The sanitizer's hook raises the count it points
 * at, and does nothing while it is null.
 */
#include <KorvTest/AllocationCounter.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));
#endif

namespace KorvTest {

namespace {

// Constant-initialised, so reading it in the hook allocates nothing itself.
thread_local int* t_count = nullptr;
bool s_installed = false;

[[maybe_unused]] void countAllocation(const volatile void*, std::size_t)
{
    if (int* count = t_count)
        ++*count;
}

[[maybe_unused]] void ignoreFree(const volatile void*) { }

} // namespace

AllocationCounter::AllocationCounter()
    : m_outer(t_count)
{
    t_count = &m_count;
}

AllocationCounter::~AllocationCounter()
{
    // Nested counters must end in reverse order of creation, on the thread that made them.
    t_count = m_outer;
}

bool AllocationCounter::isAvailable()
{
    return s_installed;
}

void AllocationCounter::installHooks()
{
#if defined(__SANITIZE_ADDRESS__)
    if (!s_installed)
        s_installed = __sanitizer_install_malloc_and_free_hooks(&countAllocation, &ignoreFree) > 0;
#endif
}

} // namespace KorvTest

/*
 * Draws ids from one function-local atomic; fetch_add returns the old value, so the first id is 1.
 */
#include <KorvCore/ListenerId.h>

#include <atomic>

namespace KorvCore {

ListenerId ListenerId::next()
{
    static std::atomic<std::uint64_t> counter{0};
    return ListenerId(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

} // namespace KorvCore

#include <KorvCore/ExecutionEnvironment.h>

#include <atomic>

namespace KorvCore {

namespace {
// Written once at start-up and read by waits on any thread; relaxed order is enough for a flag
// that is set before those threads start waiting.
std::atomic<bool> s_insideValgrind{false};
} // namespace

bool ExecutionEnvironment::insideValgrind()
{
    return s_insideValgrind.load(std::memory_order_relaxed);
}

void ExecutionEnvironment::setInsideValgrind(bool inside)
{
    s_insideValgrind.store(inside, std::memory_order_relaxed);
}

} // namespace KorvCore

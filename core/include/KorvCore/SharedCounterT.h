#pragma once

#include <KorvCore/korvcore_export.h>

#include <atomic>
#include <functional>
#include <memory>

namespace KorvCore {

// A copyable handle on one shared atomic counter. Copies share the counter, which lives as long as
// its last handle; one side counts (jobs finished, replies received) while another waits for the
// count. Counting needs no lock. The handle itself is not synchronised: two threads must not assign
// to the same handle at once.
//
// The waits run on the calling thread and poll every 10 ms; they return whether the condition held
// at the end. A time-out of zero or less returns at once with the current comparison. Under Valgrind
// (ExecutionEnvironment) time-outs are stretched thirty-fold.
//
// Built for int, long long and unsigned long long.
template <typename T>
class KORVCORE_EXPORT SharedCounterT
{
public:
    explicit SharedCounterT(T value = 0);

    T value() const;
    bool operator==(const T& other) const;

    // Add atomically and return the new value.
    T increment() const;
    T increment(T amount) const;
    T operator++() const;

    void reset(T value) const;

    // Run a nested event loop until the value equals, or reaches (is at least), the reference. The
    // thread must be able to run a Qt event loop; its timers and queued work are delivered while it
    // waits. A failure is traced unless quiet.
    [[nodiscard]] bool execUntilValueEquals(T reference, float seconds, bool quiet = false) const;
    [[nodiscard]] bool execUntilValueReached(T reference, float seconds, bool quiet = false) const;

    // Poll, processing the thread's pending events between 10 ms sleeps. Silent on failure.
    bool loopUntilValueEquals(T reference, float seconds) const;

    // Poll with plain sleeps; the thread processes nothing meanwhile. Silent on failure.
    bool sleepUntilValueEquals(T reference, float seconds) const;

private:
    bool execUntil(const std::function<bool()>& condition, T reference, float seconds, bool quiet) const;

    std::shared_ptr<std::atomic<T>> m_value;
};

extern template class SharedCounterT<int>;
extern template class SharedCounterT<long long>;
extern template class SharedCounterT<unsigned long long>;

} // namespace KorvCore

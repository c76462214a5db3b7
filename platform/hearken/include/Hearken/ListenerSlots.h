#pragma once

#include <Basalt/Trace.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

namespace Hearken {

// A fixed number of listener slots that the audio thread walks while other threads add and remove
// listeners. The audio thread never waits, allocates or frees: a listener is built and destroyed on
// the thread that adds or removes it. remove() returns once the listener is not running, so whatever
// it captured may be released right after. Listener is any copyable callable holder (std::function,
// std::shared_ptr to an interface).
//
// Adding and removing may come from any thread but the audio thread; removing a listener from inside
// its own call would wait for itself and is not allowed.
template <typename Listener, int Capacity = 16>
class ListenerSlots
{
public:
    ListenerSlots() = default;
    ListenerSlots(const ListenerSlots&) = delete;
    ListenerSlots& operator=(const ListenerSlots&) = delete;

    // The new listener's id (above 0; the given one when it is above 0), or -1 with a trace when
    // every slot is taken.
    [[nodiscard]] int64_t add(Listener listener, int64_t givenId = 0)
    {
        for (Slot& slot : m_slots) {
            int expected = free;
            if (!slot.state.compare_exchange_strong(expected, filling))
                continue;
            slot.listener = std::move(listener);
            const int64_t id = givenId > 0 ? givenId : nextId().fetch_add(1) + 1;
            slot.id.store(id);
            slot.state.store(active);
            return id;
        }
        Basalt::Trace::error("ListenerSlots::add # All %d listener slots are taken", Capacity);
        return -1;
    }

    // False when no listener has the id. Waits (off the audio thread) until the listener has
    // finished a call in progress.
    bool remove(int64_t id)
    {
        if (id <= 0)
            return false;
        for (Slot& slot : m_slots) {
            int expected = active;
            if (slot.id.load() != id || !slot.state.compare_exchange_strong(expected, removing))
                continue;
            while (slot.running.load())
                std::this_thread::yield();
            slot.listener = Listener();
            slot.id.store(0);
            slot.state.store(free);
            return true;
        }
        return false;
    }

    // Audio thread: calls f(listener) for every active listener.
    template <typename F>
    void forEach(F&& f)
    {
        for (Slot& slot : m_slots) {
            if (slot.state.load() != active)
                continue;
            // Announce the call first, then look again: a remover that changed the state before
            // this store sees running and waits; one that changes it after, finds running set.
            slot.running.store(true);
            if (slot.state.load() == active)
                f(slot.listener);
            slot.running.store(false);
        }
    }

    int count() const
    {
        int n = 0;
        for (const Slot& slot : m_slots)
            n += slot.state.load() == active ? 1 : 0;
        return n;
    }

    static constexpr int capacity() { return Capacity; }

private:
    static constexpr int free = 0;
    static constexpr int filling = 1;
    static constexpr int active = 2;
    static constexpr int removing = 3;

    struct Slot
    {
        std::atomic<int> state{free};
        std::atomic<bool> running{false};
        std::atomic<int64_t> id{0};
        Listener listener{};
    };

    // One counter for every list of a kind, so an id never names a listener of another list by accident.
    static std::atomic<int64_t>& nextId()
    {
        static std::atomic<int64_t> counter{0};
        return counter;
    }

    std::array<Slot, Capacity> m_slots;
};

} // namespace Hearken

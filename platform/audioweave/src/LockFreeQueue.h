#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace Audioweave {

// A bounded queue for any number of producers and consumers that never waits and never allocates
// after construction (D. Vyukov's design: each cell carries a sequence number that tells whose turn
// it is). A popped cell keeps a moved-from value, so a consumer that moves values out leaves
// nothing behind for the producer to free.
template <typename T>
class LockFreeQueue
{
public:
    explicit LockFreeQueue(std::size_t capacity)
    {
        std::size_t size = 2;
        while (size < capacity)
            size *= 2;
        m_mask = size - 1;
        m_cells = std::make_unique<Cell[]>(size);
        for (std::size_t i = 0; i < size; ++i)
            m_cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    std::size_t capacity() const { return m_mask + 1; }

    template <typename Value>
    bool tryPush(Value&& value)
    {
        std::size_t position = m_enqueue.load(std::memory_order_relaxed);
        Cell* cell;
        for (;;) {
            cell = &m_cells[position & m_mask];
            const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
            if (difference == 0) {
                if (m_enqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                    break;
            } else if (difference < 0) {
                return false;
            } else {
                position = m_enqueue.load(std::memory_order_relaxed);
            }
        }
        cell->value = std::forward<Value>(value);
        cell->sequence.store(position + 1, std::memory_order_release);
        return true;
    }

    bool tryPop(T& value)
    {
        std::size_t position = m_dequeue.load(std::memory_order_relaxed);
        Cell* cell;
        for (;;) {
            cell = &m_cells[position & m_mask];
            const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1);
            if (difference == 0) {
                if (m_dequeue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                    break;
            } else if (difference < 0) {
                return false;
            } else {
                position = m_dequeue.load(std::memory_order_relaxed);
            }
        }
        value = std::move(cell->value);
        cell->sequence.store(position + m_mask + 1, std::memory_order_release);
        return true;
    }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence;
        T value{};
    };

    std::unique_ptr<Cell[]> m_cells;
    std::size_t m_mask = 0;
    alignas(64) std::atomic<std::size_t> m_enqueue{0};
    alignas(64) std::atomic<std::size_t> m_dequeue{0};
};

} // namespace Audioweave

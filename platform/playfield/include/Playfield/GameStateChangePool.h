#pragma once

#include <Playfield/playfield_export.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Playfield {

// Fixed-size blocks for game-state changes, allocated before a game so that the audio thread makes
// its changes without touching the heap. Blocks are taken and given back from any thread without a
// lock (a free list with a tag against reuse races). When no block is free, or a change is larger than
// a block, the change comes from the heap instead and the fallback is counted and warned about: no
// change is ever refused.
class PLAYFIELD_EXPORT GameStateChangePool
{
public:
    // Large enough for every change kind with its shared-pointer control block.
    static constexpr size_t blockBytes = 192;

    explicit GameStateChangePool(size_t blocks);
    ~GameStateChangePool();
    GameStateChangePool(const GameStateChangePool&) = delete;
    GameStateChangePool& operator=(const GameStateChangePool&) = delete;

    // Any thread, lock-free: a block when one is free and bytes fit, else the heap (counted).
    void* allocate(size_t bytes);
    // Any thread, lock-free: back to the pool when it is one of its blocks, else to the heap.
    void deallocate(void* pointer);

    size_t capacity() const { return m_blockCount; }
    size_t freeBlocks() const { return size_t(m_free.load(std::memory_order_relaxed)); }
    int heapFallbackCount() const { return m_heapFallbacks.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t none = 0xffffffffu;

    bool owns(const void* pointer) const;
    uint32_t pop();
    void push(uint32_t index);

    size_t m_blockCount;
    std::unique_ptr<std::byte[]> m_storage;
    std::unique_ptr<std::atomic<uint32_t>[]> m_next;
    // Low 32 bits: index of the first free block; high 32 bits: a tag that changes on every update.
    std::atomic<uint64_t> m_head;
    std::atomic<int64_t> m_free;
    std::atomic<int> m_heapFallbacks{0};
};

// The allocator that std::allocate_shared uses to place a change and its control block in the pool.
// It holds the pool, so blocks stay valid as long as any change made from it lives.
template <class T>
class GameStateChangeAllocator
{
public:
    using value_type = T;

    explicit GameStateChangeAllocator(std::shared_ptr<GameStateChangePool> pool)
        : m_pool(std::move(pool))
    {
    }
    template <class U>
    GameStateChangeAllocator(const GameStateChangeAllocator<U>& other)
        : m_pool(other.pool())
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(m_pool->allocate(n * sizeof(T))); }
    void deallocate(T* pointer, size_t) { m_pool->deallocate(pointer); }

    const std::shared_ptr<GameStateChangePool>& pool() const { return m_pool; }

    template <class U>
    bool operator==(const GameStateChangeAllocator<U>& other) const
    {
        return m_pool == other.pool();
    }

private:
    std::shared_ptr<GameStateChangePool> m_pool;
};

} // namespace Playfield

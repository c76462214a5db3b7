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
//
// The pool lives while its owner holds it or any change made from it lives: a count of both, so the
// audio thread pays one atomic step per change for the pool's life instead of a shared pointer's.
class PLAYFIELD_EXPORT GameStateChangePool
{
public:
    // Large enough for every change kind with its shared-pointer control block.
    static constexpr size_t blockBytes = 192;

    // A new pool, held once by the caller: give it back with release().
    static GameStateChangePool* create(size_t blocks);
    void retain();
    // Frees the pool when nothing holds it any more.
    void release();
    GameStateChangePool(const GameStateChangePool&) = delete;
    GameStateChangePool& operator=(const GameStateChangePool&) = delete;

    // Any thread, lock-free: a block when one is free and bytes fit, else the heap (counted).
    void* allocate(size_t bytes);
    // Any thread, lock-free: back to the pool when it is one of its blocks, else to the heap.
    void deallocate(void* pointer);

    size_t capacity() const { return m_blockCount; }
    // Walks the free list: only while no thread makes or releases changes (tests, statistics).
    size_t freeBlocks() const;
    int heapFallbackCount() const { return m_heapFallbacks.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t none = 0xffffffffu;

    explicit GameStateChangePool(size_t blocks);
    ~GameStateChangePool();

    bool owns(const void* pointer) const;
    uint32_t pop();
    void push(uint32_t index);

    size_t m_blockCount;
    std::unique_ptr<std::byte[]> m_storage;
    std::unique_ptr<std::atomic<uint32_t>[]> m_next;
    // Low 32 bits: index of the first free block; high 32 bits: a tag that changes on every update.
    std::atomic<uint64_t> m_head;
    std::atomic<int> m_heapFallbacks{0};
    std::atomic<int64_t> m_holders{1};
};

// The allocator that std::allocate_shared uses to place a change and its control block in the pool.
// Copies are free (a plain pointer); every block handed out holds the pool until it is given back.
template <class T>
class GameStateChangeAllocator
{
public:
    using value_type = T;

    explicit GameStateChangeAllocator(GameStateChangePool* pool)
        : m_pool(pool)
    { }
    template <class U>
    GameStateChangeAllocator(const GameStateChangeAllocator<U>& other)
        : m_pool(other.pool())
    { }

    T* allocate(size_t n) { return static_cast<T*>(m_pool->allocate(n * sizeof(T))); }
    void deallocate(T* pointer, size_t) { m_pool->deallocate(pointer); }

    GameStateChangePool* pool() const { return m_pool; }

    template <class U>
    bool operator==(const GameStateChangeAllocator<U>& other) const
    {
        return m_pool == other.pool();
    }

private:
    GameStateChangePool* m_pool;
};

} // namespace Playfield

/*
 * Carries state changes from posting threads to a taker through a lock-free linked list, and
 * supplies blocks of memory from a fixed pool with the heap as overflow. addChange() links a
 * change in at the head; takeAllChanges() detaches the whole list at once and restores posting
 * order. The pool counts its holders, the fifo being one and each allocated block another, so it
 * can outlive the fifo while blocks are still in use.
 */
#include <Playfield/GameStateChangeFifo.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <new>

using Basalt::Trace;

namespace Playfield {

// The cap keeps every index below none, which marks the end of the free list. Three blocks start
// linked as 0, 1, 2, none; with zero blocks the head itself is none.
GameStateChangePool::GameStateChangePool(size_t blocks)
    : m_blockCount(std::min<size_t>(blocks, none - 1))
    , m_storage(new std::byte[m_blockCount * blockBytes])
    , m_next(new std::atomic<uint32_t>[m_blockCount])
    , m_head(m_blockCount == 0 ? uint64_t(none) : 0)
{
    for (size_t i = 0; i < m_blockCount; ++i)
        m_next[i].store(i + 1 < m_blockCount ? uint32_t(i + 1) : none, std::memory_order_relaxed);
}

GameStateChangePool::~GameStateChangePool() = default;

GameStateChangePool* GameStateChangePool::create(size_t blocks)
{
    return new GameStateChangePool(blocks);
}

void GameStateChangePool::retain()
{
    m_holders.fetch_add(1, std::memory_order_relaxed);
}

void GameStateChangePool::release()
{
    // Acquire-release ordering makes the other holders' last use of the pool visible before the
    // delete.
    if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool GameStateChangePool::owns(const void* pointer) const
{
    // Compared as numbers: a heap block is no part of the pool's array.
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const auto first = reinterpret_cast<uintptr_t>(m_storage.get());
    return address >= first && address < first + m_blockCount * blockBytes;
}

// The head packs a tag in its upper 32 bits and a block index in the lower. Suppose this thread
// reads head 5 with next 6, and others then take 5 and 6 and return 5. The index matches again,
// but the tag has grown, so the exchange fails instead of putting the used block 6 back on the
// list.
uint32_t GameStateChangePool::pop()
{
    uint64_t head = m_head.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t index = uint32_t(head);
        if (index == none)
            return none;
        const uint32_t next = m_next[index].load(std::memory_order_relaxed);
        const uint64_t tag = (head >> 32) + 1;
        if (m_head.compare_exchange_weak(
                head, (tag << 32) | next, std::memory_order_acq_rel, std::memory_order_acquire))
            return index;
    }
}

void GameStateChangePool::push(uint32_t index)
{
    uint64_t head = m_head.load(std::memory_order_relaxed);
    for (;;) {
        // Stored anew on each try, since a failed exchange reloads head.
        m_next[index].store(uint32_t(head), std::memory_order_relaxed);
        const uint64_t tag = (head >> 32) + 1;
        if (m_head.compare_exchange_weak(
                head, (tag << 32) | index, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

size_t GameStateChangePool::freeBlocks() const
{
    size_t count = 0;
    // The bound on count ends the walk even if other threads relink blocks meanwhile, so the
    // result is exact only while the pool is idle.
    for (uint32_t index = uint32_t(m_head.load(std::memory_order_acquire)); index != none && count <= m_blockCount;
         index = m_next[index].load(std::memory_order_relaxed))
        ++count;
    return count;
}

void* GameStateChangePool::allocate(size_t bytes)
{
    if (bytes <= blockBytes) {
        const uint32_t index = pop();
        if (index != none) {
            retain();
            return m_storage.get() + size_t(index) * blockBytes;
        }
    }
    const int fallbacks = m_heapFallbacks.fetch_add(1, std::memory_order_relaxed) + 1;
    // Warned at the first and then at every power of two from 1024 on, so an undersized pool shows
    // without flooding the trace (an estimate that keeps every change of a long song may pass it).
    if (fallbacks == 1 || (fallbacks >= 1024 && (fallbacks & (fallbacks - 1)) == 0)) {
        if (bytes > blockBytes)
            Trace::warning("GameStateChangePool::allocate # A change of %d bytes is larger than a block, %d changes "
                           "from the heap so far",
                int(bytes), fallbacks);
        else
            Trace::warning("GameStateChangePool::allocate # All %d blocks in use, %d changes from the heap so far",
                int(m_blockCount), fallbacks);
    }
    // Allocated before retain(), so a throwing new leaves no extra holder behind. Heap blocks
    // count as holders too, because deallocate() releases for both kinds.
    void* block = ::operator new(bytes);
    retain();
    return block;
}

void GameStateChangePool::deallocate(void* pointer)
{
    if (owns(pointer)) {
        const size_t offset = size_t(static_cast<std::byte*>(pointer) - m_storage.get());
        push(uint32_t(offset / blockBytes));
    } else {
        ::operator delete(pointer);
    }
    // Must come last, as it may delete the pool.
    release();
}

GameStateChangeFifo::GameStateChangeFifo(size_t poolBlocks)
    : m_pool(GameStateChangePool::create(poolBlocks))
{ }

GameStateChangeFifo::~GameStateChangeFifo()
{
    // Queued changes own themselves through m_queueSelf, so they have to be taken out here to be
    // freed.
    std::vector<std::shared_ptr<GameStateChange>> left;
    takeAllChanges(left);
    left.clear();
    m_pool->release();
}

void GameStateChangeFifo::reserve(size_t blocks)
{
    // The old pool lives on until its last block returns, but its fallback count is saved now
    // because the pointer is about to be replaced.
    m_heapFallbacksOfOldPools += m_pool->heapFallbackCount();
    m_pool->release();
    m_pool = GameStateChangePool::create(blocks);
}

void GameStateChangeFifo::addChange(std::shared_ptr<GameStateChange> change)
{
    if (!change) {
        Trace::error("GameStateChangeFifo::addChange # A null change");
        return;
    }
    // The links live inside the change, so it can be in one list only. Taking it does not reset
    // the flag, so it cannot be posted again later.
    if (change->m_queued.exchange(true, std::memory_order_acq_rel)) {
        Trace::error("GameStateChangeFifo::addChange # The change was posted already");
        return;
    }
    GameStateChange* node = change.get();
    node->m_queueSelf = std::move(change);
    GameStateChange* head = m_head.load(std::memory_order_relaxed);
    do {
        node->m_queueNext = head;
    } while (!m_head.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
}

void GameStateChangeFifo::takeAllChanges(std::vector<std::shared_ptr<GameStateChange>>& changes)
{
    GameStateChange* node = m_head.exchange(nullptr, std::memory_order_acquire);
    const size_t first = changes.size();
    while (node) {
        GameStateChange* next = node->m_queueNext;
        node->m_queueNext = nullptr;
        changes.push_back(std::move(node->m_queueSelf));
        node = next;
    }
    // The list runs newest first: A, B, C posted arrive as C, B, A. Only the part appended here is
    // turned round.
    std::reverse(changes.begin() + std::ptrdiff_t(first), changes.end());
}

int GameStateChangeFifo::heapFallbackCount() const
{
    return m_heapFallbacksOfOldPools.load() + m_pool->heapFallbackCount();
}

} // namespace Playfield

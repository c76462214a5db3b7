#pragma once

#include <Playfield/GameStateChange.h>
#include <Playfield/GameStateChangePool.h>

#include <atomic>
#include <memory>
#include <vector>

namespace Playfield {

// The one way game-state changes leave the audio thread. Posters (the audio thread, or any other) add
// changes without waiting and without allocating: the queue is intrusive (a change carries its own
// link) and lock-free. The GUI thread takes all queued changes at once, in the order they were added
// (per poster; posts of different threads in the order their adds took effect).
//
// Changes made with make() come from the FIFO's pool, sized before the game with reserve(); make()
// then allocates nothing either. A change made elsewhere (std::make_shared) is queued all the same.
class PLAYFIELD_EXPORT GameStateChangeFifo
{
public:
    static constexpr size_t defaultPoolBlocks = 4096;

    explicit GameStateChangeFifo(size_t poolBlocks = defaultPoolBlocks);
    // Queued changes are released.
    ~GameStateChangeFifo();
    GameStateChangeFifo(const GameStateChangeFifo&) = delete;
    GameStateChangeFifo& operator=(const GameStateChangeFifo&) = delete;

    // GUI thread, before the game: a new pool of that many blocks for the changes made from now on.
    // Changes made from the old pool keep it alive until they are gone.
    void reserve(size_t blocks);

    // Audio thread (any thread): a new change in the pool, or on the heap when the pool is exhausted.
    template <class T, class... Args>
    std::shared_ptr<T> make(Args&&... args)
    {
        return std::allocate_shared<T>(GameStateChangeAllocator<T>(m_pool), std::forward<Args>(args)...);
    }

    // Audio thread (any thread): queues the change; lock-free, never blocks, allocates nothing. A null
    // change, or one already queued, is traced and not queued again.
    void addChange(std::shared_ptr<GameStateChange> change);

    // GUI thread: appends every queued change to the list, oldest first.
    void takeAllChanges(std::vector<std::shared_ptr<GameStateChange>>& changes);

    // Changes that did not fit the pool and came from the heap (each also warned about).
    int heapFallbackCount() const;
    const GameStateChangePool* pool() const { return m_pool; }

private:
    GameStateChangePool* m_pool;
    // Newest first; takeAllChanges reverses the list it takes.
    std::atomic<GameStateChange*> m_head{nullptr};
    std::atomic<int> m_heapFallbacksOfOldPools{0};
};

} // namespace Playfield

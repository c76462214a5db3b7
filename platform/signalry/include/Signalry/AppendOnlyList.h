#pragma once

#include <Patterns/NotCopyable.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace Signalry {

// A list that only grows, read while another thread appends: a reader that sees size() n finds
// the entries 0 to n - 1 complete and never changed. Entries are shared pointers to const values,
// kept in chunks that never move, so a read takes no lock; appends are serialised among
// themselves. At most maxEntries entries (some 16 million); append refuses more.
template <typename T>
class AppendOnlyList : private Patterns::NotCopyable
{
public:
    static constexpr int chunkEntries = 1024;
    static constexpr int maxChunks = 16384;
    static constexpr int maxEntries = chunkEntries * maxChunks;

    AppendOnlyList() : m_chunks(new std::atomic<Chunk*>[maxChunks]) { }
    ~AppendOnlyList()
    {
        for (int i = 0; i < maxChunks; ++i)
            delete m_chunks[i].load(std::memory_order_relaxed);
    }

    int size() const { return m_size.load(std::memory_order_acquire); }
    bool isEmpty() const { return size() == 0; }

    // The entry, or an empty pointer for an index outside the list.
    std::shared_ptr<const T> at(int index) const
    {
        if (index < 0 || index >= size())
            return {};
        const Chunk* chunk = m_chunks[index / chunkEntries].load(std::memory_order_acquire);
        return chunk->entries[index % chunkEntries];
    }

    // The index of the new entry, or -1 when the list is full or the entry empty.
    int append(std::shared_ptr<const T> entry)
    {
        if (!entry)
            return -1;
        std::lock_guard<std::mutex> lock(m_appendMutex);
        const int index = m_size.load(std::memory_order_relaxed);
        if (index >= maxEntries)
            return -1;
        Chunk* chunk = m_chunks[index / chunkEntries].load(std::memory_order_relaxed);
        if (!chunk) {
            chunk = new Chunk;
            m_chunks[index / chunkEntries].store(chunk, std::memory_order_release);
        }
        chunk->entries[index % chunkEntries] = std::move(entry);
        m_size.store(index + 1, std::memory_order_release);
        return index;
    }

private:
    struct Chunk
    {
        std::shared_ptr<const T> entries[chunkEntries];
    };

    std::unique_ptr<std::atomic<Chunk*>[]> m_chunks;
    std::atomic<int> m_size{0};
    std::mutex m_appendMutex;
};

} // namespace Signalry

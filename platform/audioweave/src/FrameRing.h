#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Audioweave {

// A ring of floats for one producer thread and one consumer thread; neither ever waits, and nothing
// is allocated after construction.
class FrameRing
{
public:
    explicit FrameRing(std::size_t capacity)
        : m_buffer(capacity)
    { }

    std::size_t capacity() const { return m_buffer.size(); }

    // Producer: room for this many floats.
    std::size_t freeSpace() const
    {
        return m_buffer.size() - (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
    }

    // Consumer: floats waiting.
    std::size_t available() const
    {
        return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
    }

    // Producer: writes all of data or nothing.
    bool write(const float* data, std::size_t count)
    {
        if (count > freeSpace())
            return false;
        const std::size_t written = m_written.load(std::memory_order_relaxed);
        const std::size_t start = written % m_buffer.size();
        const std::size_t first = std::min(count, m_buffer.size() - start);
        std::memcpy(m_buffer.data() + start, data, first * sizeof(float));
        std::memcpy(m_buffer.data(), data + first, (count - first) * sizeof(float));
        m_written.store(written + count, std::memory_order_release);
        return true;
    }

    // Consumer: reads up to count floats; returns how many.
    std::size_t read(float* data, std::size_t count)
    {
        count = std::min(count, available());
        const std::size_t readPosition = m_read.load(std::memory_order_relaxed);
        const std::size_t start = readPosition % m_buffer.size();
        const std::size_t first = std::min(count, m_buffer.size() - start);
        std::memcpy(data, m_buffer.data() + start, first * sizeof(float));
        std::memcpy(data + first, m_buffer.data(), (count - first) * sizeof(float));
        m_read.store(readPosition + count, std::memory_order_release);
        return count;
    }

private:
    std::vector<float> m_buffer;
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
};

} // namespace Audioweave

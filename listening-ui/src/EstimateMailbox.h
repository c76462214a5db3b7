#pragma once

#include <Hearken/PitchEstimate.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace HearkenUI {

// Pitch estimates on their way from the detector's thread, which may be the audio thread, to the
// GUI thread: one writer and one reader at a time, fixed room, and neither side waits or allocates.
// When the reader falls behind by the whole room, newer estimates are dropped.
class EstimateMailbox
{
public:
    struct Letter
    {
        Hearken::PitchEstimate estimate;
        Basalt::TimeStamp arrived;
    };

    static constexpr std::size_t capacity = 256;

    // Writer side; false when full.
    bool post(const Letter& letter)
    {
        const std::size_t written = m_written.load(std::memory_order_relaxed);
        if (written - m_read.load(std::memory_order_acquire) >= capacity)
            return false;
        m_letters[written % capacity] = letter;
        m_written.store(written + 1, std::memory_order_release);
        return true;
    }

    // Reader side; false when empty.
    bool take(Letter& letter)
    {
        const std::size_t read = m_read.load(std::memory_order_relaxed);
        if (read == m_written.load(std::memory_order_acquire))
            return false;
        letter = m_letters[read % capacity];
        m_read.store(read + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Letter, capacity> m_letters{};
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
};

} // namespace HearkenUI

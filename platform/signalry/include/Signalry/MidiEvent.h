#pragma once

#include <Patterns/NotCopyable.h>
#include <Signalry/signalry_export.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace Signalry {

// One message received from a MIDI input, as its raw bytes. Whoever takes it from the input marks it
// used; the input keeps every event that nobody has marked yet and hands it out again.
class SIGNALRY_EXPORT MidiEvent : private Patterns::NotCopyable
{
public:
    // A channel voice message: the status byte (kind and channel) and up to two data bytes. Messages
    // of one data byte (program change, channel pressure) have data2 0.
    struct ShortMessage
    {
        std::uint8_t status = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
    };

    explicit MidiEvent(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    // The message as a channel voice message (status 0x80 to 0xEF with all of its data bytes), or
    // nothing for system messages, a message that starts with a data byte, or one cut short.
    std::optional<ShortMessage> shortMessage() const;

    // May be called from any thread.
    void markUsed() { m_used.store(true, std::memory_order_release); }
    bool isUsed() const { return m_used.load(std::memory_order_acquire); }

private:
    const std::vector<std::uint8_t> m_bytes;
    std::atomic<bool> m_used{false};
};

} // namespace Signalry

/*
 * Holds the raw bytes of one MIDI message and, on request, reads them as a channel voice message.
 */
#include <Signalry/MidiEvent.h>

#include <utility>

namespace Signalry {

namespace {

// Data bytes that follow a channel voice status byte.
int dataByteCount(std::uint8_t status)
{
    // The low four bits are the channel and do not affect the length: 0xC5 counts as 0xC0, which
    // has one data byte.
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

} // namespace

MidiEvent::MidiEvent(std::vector<std::uint8_t> bytes)
    : m_bytes(std::move(bytes))
{ }

std::optional<MidiEvent::ShortMessage> MidiEvent::shortMessage() const
{
    if (m_bytes.empty())
        return std::nullopt;
    const std::uint8_t status = m_bytes[0];
    // System messages from 0xF0 up, and data that does not begin with a status byte, have no short
    // form.
    if (status < 0x80 || status >= 0xF0)
        return std::nullopt;
    const int dataBytes = dataByteCount(status);
    if (m_bytes.size() < size_t(1 + dataBytes))
        return std::nullopt;
    ShortMessage message;
    message.status = status;
    message.data1 = m_bytes[1];
    if (dataBytes == 2)
        message.data2 = m_bytes[2];
    return message;
}

} // namespace Signalry

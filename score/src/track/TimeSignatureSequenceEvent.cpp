/*
 * Keeps a time signature as two numbers for the meter and two ready texts for drawing them. The
 * constructors derive the texts from the numbers, while read() takes them from the stream as they
 * were stored. Writing and reading go through the fields in the same order, with one byte limit
 * for both texts.
 */
#include <Scorebase/TimeSignatureSequenceEvent.h>

#include "StreamText.h"

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Scorebase {

namespace {

constexpr char16_t timeSignatureDigitZero = 0xE080;
// Shared by write() and read(), so a text cut to the limit can be read back. Texts made by
// beatsToStr() stay far below it: a digit takes three bytes in UTF-8 and an int has at most ten
// digits, so 30 bytes at most.
constexpr int maxTextBytes = 100;

} // namespace

TimeSignatureSequenceEvent::TimeSignatureSequenceEvent(int beats, int beatType, MusicalCharacter symbol)
    : m_beats(beats)
    , m_beatType(beatType)
    , m_symbol(symbol)
    , m_beatsStr(beatsToStr(beats))
    , m_beatTypeStr(beatsToStr(beatType))
{ }

TimeSignatureSequenceEvent::TimeSignatureSequenceEvent(const TimeSignature& signature)
    : TimeSignatureSequenceEvent(signature.beats(), signature.beatValue(), CharNone)
{ }

TimeSignatureSequenceEvent* TimeSignatureSequenceEvent::asTimeSignatureEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> TimeSignatureSequenceEvent::clone() const
{
    return std::make_shared<TimeSignatureSequenceEvent>(*this);
}

// Builds the text digit by digit, with the leading digits first: 12 splits into 1 and 2 and gives
// U+E081 U+E082. Zero gives a single zero digit, a negative number a null string.
QString TimeSignatureSequenceEvent::beatsToStr(int number)
{
    if (number < 0)
        return QString();
    if (number < 10)
        return QString(QChar(char16_t(timeSignatureDigitZero + number)));
    return beatsToStr(number / 10) + beatsToStr(number % 10);
}

void TimeSignatureSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    stream.write<int32_t>(m_beats);
    stream.write<int32_t>(m_beatType);
    stream.write<uint32_t>(m_symbol);
    writeBoundedString(stream, m_beatsStr, maxTextBytes, "TimeSignatureSequenceEvent::write");
    writeBoundedString(stream, m_beatTypeStr, maxTextBytes, "TimeSignatureSequenceEvent::write");
}

// The texts are for drawing only: one that is missing or too long stays empty and the event still
// reads.
bool TimeSignatureSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream))
        return false;
    // The order and widths must match write(), as the stream is read by position.
    m_beats = stream.read<int32_t>();
    m_beatType = stream.read<int32_t>();
    m_symbol = MusicalCharacter(stream.read<uint32_t>());
    (void)stream.readString(m_beatsStr, maxTextBytes);
    (void)stream.readString(m_beatTypeStr, maxTextBytes);
    return true;
}

unsigned int TimeSignatureSequenceEvent::type() const
{
    return TypeTimeSignature;
}

bool TimeSignatureSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* signature = dynamic_cast<const TimeSignatureSequenceEvent*>(&other);
    // The class must match as well as the values, since the cast gives null for an event of
    // another kind.
    return signature && equalsCore(other) && m_beats == signature->m_beats && m_beatType == signature->m_beatType
        && m_beatsStr == signature->m_beatsStr && m_beatTypeStr == signature->m_beatTypeStr;
}

SequenceTrack::Event::VisualXRange TimeSignatureSequenceEvent::visualXRange() const
{
    // One number of two digits is enough for the wide form: 4/4 takes 2.1, while 12/8 takes 4.2.
    const float width = m_beats < 10 && m_beatType < 10 ? 2.1f : 4.2f;
    return VisualXRange(width, width);
}

} // namespace Scorebase

/*
 * Keeps a bar's beats and beat type as two plain integers and converts them to whole sixteenths or
 * quarters through one truncating helper. Reading checks only the range, so 0/0 can be read and
 * still not be valid.
 */
#include "Truncation.h"

#include <Scorebase/TimeSignature.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <cstdio>

namespace Scorebase {

namespace {

int truncatedFraction(int beats, int beatType, float unitsPerWhole)
{
    // Reading accepts a beat type of 0, and dividing by it would give infinity or not a number.
    if (beatType == 0)
        return 0;
    // For 5/8 this gives 5 * 16 / 8 = 10 sixteenths, but 5 * 4 / 8 = 2.5 quarters, cut to 2.
    return truncateToInt(float(beats) * unitsPerWhole / float(beatType));
}

} // namespace

TimeSignature::TimeSignature(int beats, int beatType)
    : m_beats(beats)
    , m_beatType(beatType)
{ }

int TimeSignature::sixteenths() const
{
    return truncatedFraction(m_beats, m_beatType, 16.0f);
}

int TimeSignature::quarters() const
{
    return truncatedFraction(m_beats, m_beatType, 4.0f);
}

bool TimeSignature::valid() const
{
    return m_beats > 0 && (m_beatType == 2 || m_beatType == 4 || m_beatType == 8);
}

TimeSignature::String TimeSignature::toString() const
{
    String result;
    std::snprintf(result.text, sizeof(result.text), "%d/%d", m_beats, m_beatType);
    return result;
}

void TimeSignature::write(Wirepack::WriteStream& stream) const
{
    stream.write<int32_t>(m_beats);
    stream.write<int32_t>(m_beatType);
}

bool TimeSignature::read(Wirepack::ReadStream& stream)
{
    m_beats = stream.read<int32_t>();
    m_beatType = stream.read<int32_t>();
    // Taken as unsigned, so that negative values are refused with the large ones.
    return uint32_t(m_beats) <= uint32_t(maxBeats) && uint32_t(m_beatType) <= uint32_t(maxBeatType);
}

} // namespace Scorebase

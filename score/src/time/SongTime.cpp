#include "Truncation.h"

#include <Scorebase/SongTime.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QList>

#include <cmath>
#include <cstdio>
#include <limits>

namespace Scorebase {

SongTime::SongTime(int bar, float sixteenth)
    : bar(bar)
    , sixteenth(sixteenth)
{ }

float SongTime::quarter() const
{
    return sixteenth * 0.25f;
}

int SongTime::wholeQuarters() const
{
    return truncateToInt(sixteenth * 0.25f);
}

SongTime SongTime::makeQuaters(int bar, float quarters)
{
    return SongTime(bar, quarters * 4.0f);
}

bool SongTime::close(const SongTime& other, float tolerance) const
{
    return bar == other.bar && std::fabs(sixteenth - other.sixteenth) < tolerance;
}

SongTime::Str SongTime::toString() const
{
    Str result;
    std::snprintf(result.text, sizeof(result.text), "%d:%.3f", bar, double(sixteenth * 0.25f));
    return result;
}

bool SongTime::fromString(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2)
        return false;
    bool barOk = false;
    bool quartersOk = false;
    bar = parts[0].toInt(&barOk, 10);
    sixteenth = parts[1].toFloat(&quartersOk) * 4.0f;
    return barOk && quartersOk;
}

bool SongTime::moveBars(int64_t bars)
{
    // Compared before adding, so that no count of bars can overflow the sum.
    if (bars > int64_t(maxBar) - bar || bars < int64_t(std::numeric_limits<int32_t>::min()) - bar)
        return false;
    bar = int32_t(bar + bars);
    return true;
}

void SongTime::write(Wirepack::WriteStream& stream) const
{
    stream.write<int32_t>(bar);
    stream.write<float>(sixteenth);
}

bool SongTime::read(Wirepack::ReadStream& stream)
{
    // No success flags: a missing item reads as 0, and the record around the time tests the items
    // that follow it.
    bar = stream.read<int32_t>();
    sixteenth = stream.read<float>();
    return bar >= 0 && bar <= maxBar && sixteenth >= 0.0f;
}

} // namespace Scorebase

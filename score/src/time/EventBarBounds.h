#pragma once

#include <Scorebase/SongTime.h>
#include <Scorebase/TimeSignature.h>

namespace Scorebase {

// The bars a track event may lie at in the byte form. Edits move events by whole bars and layout
// subtracts bars, which a bar further out could overflow; the reader refuses and the writer leaves out
// what lies outside.
inline bool isEventBarInBounds(int32_t bar)
{
    return bar >= -SongTime::maxBar && bar <= SongTime::maxBar;
}

// The position inside a bar goes as far as the longest bar a time signature makes (99 whole notes),
// and a duration as far as a tie or a wedge across some ten thousand bars. Beyond them, or not a
// number, layout rounding them to indices would overflow.
constexpr float maxEventSixteenth = float(TimeSignature::maxBeats * 16);
constexpr float maxEventDurationSixteenths = float(1 << 20);

inline bool isEventPositionInBounds(float sixteenth)
{
    return sixteenth >= 0.0f && sixteenth <= maxEventSixteenth;
}

inline bool isEventDurationInBounds(float sixteenths)
{
    return sixteenths >= 0.0f && sixteenths <= maxEventDurationSixteenths;
}

} // namespace Scorebase

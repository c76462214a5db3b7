#pragma once

#include <Scorebase/SongTime.h>

namespace Scorebase {

// The bars a track event may lie at in the byte form. Edits move events by whole bars and layout
// subtracts bars, which a bar further out could overflow; the reader refuses and the writer leaves out
// what lies outside.
inline bool isEventBarInBounds(int32_t bar)
{
    return bar >= -SongTime::maxBar && bar <= SongTime::maxBar;
}

} // namespace Scorebase

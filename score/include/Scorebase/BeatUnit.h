#pragma once

#include <Scorebase/scorebase_export.h>

#include <cstdint>

namespace Scorebase {

// The note value that a tempo marking counts. A dotted unit is the plain unit plus 1.
enum BeatUnit : int32_t {
    BeatUnitNone = 0,
    BeatUnitHalf = 1,
    BeatUnitDottedHalf = 2,
    BeatUnitQuarter = 3,
    BeatUnitDottedQuarter = 4,
    BeatUnitEighth = 5,
    BeatUnitDottedEighth = 6,
};

// True for the units 1 to 6.
SCOREBASE_EXPORT bool isValidBeatUnit(BeatUnit unit);

} // namespace Scorebase

/*
 * Accepts beat units by range, relying on the enumerators' order.
 */
#include <Scorebase/BeatUnit.h>

namespace Scorebase {

bool isValidBeatUnit(BeatUnit unit)
{
    return unit >= BeatUnitHalf && unit <= BeatUnitDottedEighth;
}

} // namespace Scorebase

#pragma once

#include <Toneforge/InstrumentDefinitionId.h>

namespace Toneforge {

// What lookups that find no definition return by reference.
inline const InstrumentDefinitionId& emptyDefinitionId()
{
    static const InstrumentDefinitionId empty;
    return empty;
}

} // namespace Toneforge

#pragma once

#include <Voicebook/StrId.h>

namespace Voicebook {

// Names an instrument. The known ones are listed by Instruments; any other text is an unknown
// instrument, which is no error.
class InstrumentId : public StrIdT<InstrumentId>
{
public:
    using StrIdT::StrIdT;
};

static_assert(sizeof(InstrumentId) == StrId::capacity);

} // namespace Voicebook

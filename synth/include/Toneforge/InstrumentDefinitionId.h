#pragma once

#include <Voicebook/StrId.h>

namespace Toneforge {

// Names a synthesizer instrument, for example "com.korvale.default.piano": the sound definitions
// filed under it in the instrument database make up the instrument a channel plays.
class InstrumentDefinitionId : public Voicebook::StrIdT<InstrumentDefinitionId>
{
public:
    using StrIdT::StrIdT;
};

static_assert(sizeof(InstrumentDefinitionId) == Voicebook::StrId::capacity);

} // namespace Toneforge

#pragma once

#include <Voicebook/StrId.h>

namespace Toneforge {

// Names a space engine in the space registry: "mono", "stereo".
class SpaceId : public Voicebook::StrIdT<SpaceId>
{
public:
    using StrIdT::StrIdT;
};

static_assert(sizeof(SpaceId) == Voicebook::StrId::capacity);

} // namespace Toneforge

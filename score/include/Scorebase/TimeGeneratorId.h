#pragma once

#include <Voicebook/StrId.h>

namespace Scorebase {

// Names a kind of time generator ("steady-beat"); compared as C strings, printed with %s.
class TimeGeneratorId : public Voicebook::StrIdT<TimeGeneratorId>
{
public:
    using StrIdT::StrIdT;
};

} // namespace Scorebase

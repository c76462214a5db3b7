#pragma once

#include <Voicebook/StrId.h>

namespace Scorebase {

// Names a kind of note generator ("fixed-notes"); compared as C strings, printed with %s.
class NoteGeneratorId : public Voicebook::StrIdT<NoteGeneratorId>
{
public:
    using StrIdT::StrIdT;
};

} // namespace Scorebase

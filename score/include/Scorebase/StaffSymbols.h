#pragma once

#include <Scorebase/Clef.h>

#include <memory>

namespace Scorebase {

class TimeSignatureSequenceEvent;

// What stands at the start of a bar's staff: the clef, the key signature and the time signature in
// force there.
struct StaffSymbols
{
    Clef clef = ClefNone;
    int fifths = 0;
    int lineCount = 5;
    std::shared_ptr<TimeSignatureSequenceEvent> timeSignature;
};

} // namespace Scorebase

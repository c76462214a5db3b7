#pragma once

#include <Basalt/TimeStamp.h>

namespace Audioweave {

// When a block is processed: the stream time of its first frame (seconds since the driver started,
// counted in frames, so it never jumps) and the host clock when the driver's callback began.
struct CallbackTime
{
    double streamTime = 0.0;
    Basalt::TimeStamp hostTime;
};

} // namespace Audioweave

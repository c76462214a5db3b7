#pragma once

namespace Hearken {

// What a click detector reports after each click delay it measured.
struct ClickDelayEstimate
{
    float delaySamples = 0.0f; // the delay just measured
    float filteredDelaySamples = 0.0f; // the median of the last delays (0 until enough are in)
    int measuredDelayCount = 0; // delays measured since prepare
};

} // namespace Hearken

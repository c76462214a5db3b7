#pragma once

#include <Signalry/signalry_export.h>

#include <vector>

namespace Signalry {

// Level changes of sample tables.
class SIGNALRY_EXPORT AudioModifiers
{
public:
    // Scales the samples so that their RMS level is that of a sine of amplitude 1 (1/sqrt(2)), so a
    // table played at gain g is as loud as a sine of amplitude g. False, with the samples left as
    // they were, for an empty, silent or non-finite table, or when a peak would end up above
    // maxPeak (a table that is mostly silence with a few spikes is no usable noise).
    static bool normalize(std::vector<float>& samples, float maxPeak);
};

} // namespace Signalry

#pragma once

#include <Hearken/PitchEstimate.h>

#include <vector>

namespace Hearken {

// What the pitch detector found in one sample of an FFT history: the spectral peaks, its pitch
// estimate and rows of figures for a debugging table. Stored in an FFTPeakHistory, which keeps it
// unchanged from then on.
struct FFTPeakSample
{
    struct Peak
    {
        int bin = 0;
        // Refined between bins.
        float refinedBin = 0.0f;
    };

    // The index of the FFT sample it belongs to; set by the history when it is appended.
    int index = -1;
    std::vector<Peak> peaks;
    PitchEstimate estimate;
    // Rows of figures, in the order of the history's column labels.
    std::vector<std::vector<float>> debugRows;
};

} // namespace Hearken

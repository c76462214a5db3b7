#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <vector>

namespace Timbrekit {

// A detected note cut out of its recording for analysis: half a second of margin on both sides,
// holding a linear fade-in of up to 0.1 s of what came before the note and a fade-out of up to
// 0.2 s of what followed it. The length is held to the samples left after the start. False, with
// nothing cut, when the start does not lie inside the samples.
TIMBREKIT_EXPORT bool cutNoteWithFades(const std::vector<float>& samples, int sampleRate, double startSeconds,
    double durationSeconds, std::vector<float>& buffer);

} // namespace Timbrekit

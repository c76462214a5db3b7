#pragma once

// moc cannot parse the standard <compare> the time stamp pulls in, and needs none of it.
#ifndef Q_MOC_RUN
#include <Basalt/TimeStamp.h>
#endif

namespace Hearken {

// One reading of a pitch detector. A plain value, copied across threads.
struct PitchEstimate
{
    // Hz; 0 when no pitch was found (unvoiced).
    float frequency = 0.0f;
    // 0 to 1: how clearly the period repeats; 0 when unvoiced.
    float confidence = 0.0f;
    // Peak level of the analysed frame, 0 to 1 for full scale.
    float level = 0.0f;
    // Seconds of input the detector had taken in when the frame ended.
    double seconds = 0.0;
    // Set by the pitch history from its current time when the estimate is stored.
    Basalt::TimeStamp timeStamp;

    bool isVoiced() const { return frequency > 0.0f; }
};

} // namespace Hearken

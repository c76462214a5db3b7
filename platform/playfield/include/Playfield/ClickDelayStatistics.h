#pragma once

namespace Playfield {

// How well the game heard its own clicks: clicks played (count-in included), clicks whose delay the
// click detector measured, and the filtered loudspeaker-to-microphone delay.
struct ClickDelayStatistics
{
    int clicksPlayed = 0;
    int clicksHeard = 0;
    float clickDelaySeconds = 0.0f;
};

} // namespace Playfield

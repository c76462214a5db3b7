/*
 * Carries one delay measurement, set at construction and without setters, to the receiver's
 * processClickDelay slot.
 */
#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// The click detector measured the delay from loudspeaker to microphone.
class PLAYFIELD_EXPORT GameStateClickDelay : public GameStateChange
{
public:
    // Both doubles are seconds: time goes to the base class, clickDelaySeconds stays here, and
    // swapping them would still compile.
    GameStateClickDelay(double time, double clickDelaySeconds, int measuredDelays)
        : GameStateChange(time)
        , m_clickDelaySeconds(clickDelaySeconds)
        , m_measuredDelays(measuredDelays)
    { }

    double clickDelaySeconds() const { return m_clickDelaySeconds; }
    int measuredDelays() const { return m_measuredDelays; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    double m_clickDelaySeconds;
    int m_measuredDelays;
};

} // namespace Playfield

#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// One beat of the count-in, or its end. beat runs -beats ... -1 and is 0 at the hand-over to play; a
// default-made countdown (no count-in yet) has beats 0. Copyable: the game widget keeps the latest.
class PLAYFIELD_EXPORT GameStateCountdown : public GameStateChange
{
public:
    GameStateCountdown()
        : GameStateChange(0.0)
    { }
    GameStateCountdown(double time, int beat, int beats, double beatSeconds)
        : GameStateChange(time)
        , m_beat(beat)
        , m_beats(beats)
        , m_beatSeconds(beatSeconds)
    { }

    int beat() const { return m_beat; }
    int beats() const { return m_beats; }
    double beatSeconds() const { return m_beatSeconds; }
    // The hand-over: time to play.
    bool isFinal() const { return m_beat >= 0; }
    // Seconds of count-in left after this beat began.
    double secondsLeft() const { return m_beat < 0 ? -m_beat * m_beatSeconds : 0.0; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_beat = 0;
    int m_beats = 0;
    double m_beatSeconds = 0.0;
};

} // namespace Playfield

#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// The player has this many lives left (games without lives never post it).
class PLAYFIELD_EXPORT GameStateLives : public GameStateChange
{
public:
    GameStateLives(double time, int lives)
        : GameStateChange(time)
        , m_lives(lives)
    { }

    int lives() const { return m_lives; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_lives;
};

} // namespace Playfield

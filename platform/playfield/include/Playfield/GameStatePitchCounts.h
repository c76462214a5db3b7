#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// At the end of a game: how many pitch readings the player earned and how many the song required.
class PLAYFIELD_EXPORT GameStatePitchCounts : public GameStateChange
{
public:
    GameStatePitchCounts(double time, int played, int required)
        : GameStateChange(time)
        , m_played(played)
        , m_required(required)
    { }

    int played() const { return m_played; }
    int required() const { return m_required; }

    // Applause for at least three quarters of what was required; a game that requires nothing (as the
    // melody game reports) earns it with any playing at all.
    static bool giveApplause(int played, int required);

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_played;
    int m_required;
};

} // namespace Playfield

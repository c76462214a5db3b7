/*
 * Carries a position as a Scorebase::SongTime, in addition to the base class's time in seconds.
 */
#pragma once

#include <Playfield/GameStateChange.h>

#include <Scorebase/SongTime.h>

namespace Playfield {

// The song position the game has reached.
class PLAYFIELD_EXPORT GameStateSongTime : public GameStateChange
{
public:
    GameStateSongTime(double time, const Scorebase::SongTime& songTime)
        : GameStateChange(time)
        , m_songTime(songTime)
    { }

    const Scorebase::SongTime& songTime() const { return m_songTime; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    // Held by value, so the poster's own object may change while this one is queued.
    Scorebase::SongTime m_songTime;
};

} // namespace Playfield

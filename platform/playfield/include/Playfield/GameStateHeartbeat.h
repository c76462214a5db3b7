#pragma once

#include <Playfield/GameStateChange.h>

#include <Scorebase/SongTime.h>

namespace Playfield {

// Every few seconds of processed audio; its time is the elapsed audio seconds.
class PLAYFIELD_EXPORT GameStateHeartbeat : public GameStateChange
{
public:
    GameStateHeartbeat(double time, const Scorebase::SongTime& lastSongTime)
        : GameStateChange(time)
        , m_lastSongTime(lastSongTime)
    { }

    const Scorebase::SongTime& lastSongTime() const { return m_lastSongTime; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    Scorebase::SongTime m_lastSongTime;
};

} // namespace Playfield

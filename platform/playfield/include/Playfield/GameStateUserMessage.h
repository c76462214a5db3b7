#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// A message for the player (1: get ready, the first note is near).
class PLAYFIELD_EXPORT GameStateUserMessage : public GameStateChange
{
public:
    GameStateUserMessage(double time, int message)
        : GameStateChange(time)
        , m_message(message)
    { }

    int message() const { return m_message; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_message;
};

} // namespace Playfield

#pragma once

#include <Playfield/playfield_export.h>

#include <atomic>
#include <memory>

namespace Playfield {

class GameStateChangeFifo;
class GameStateReceiver;

// Something a running game reports to the screen and to the record of the game: made on the audio
// thread, posted to a GameStateChangeFifo and never touched by the poster again; read on the GUI
// thread. Held by shared pointers. The time is the song position in seconds when it was posted.
class PLAYFIELD_EXPORT GameStateChange
{
public:
    explicit GameStateChange(double time)
        : m_time(time)
    { }
    virtual ~GameStateChange();
    GameStateChange(const GameStateChange& other)
        : m_time(other.m_time)
    { }
    GameStateChange& operator=(const GameStateChange& other)
    {
        m_time = other.m_time;
        return *this;
    }

    double time() const { return m_time; }

    // Calls the receiver's slot for this kind of change.
    virtual void deliver(GameStateReceiver& receiver) const = 0;

private:
    friend class GameStateChangeFifo;

    double m_time;
    // The FIFO's links: while queued the change holds itself, so posting needs no node of its own.
    GameStateChange* m_queueNext = nullptr;
    std::shared_ptr<GameStateChange> m_queueSelf;
    std::atomic<bool> m_queued{false};
};

} // namespace Playfield

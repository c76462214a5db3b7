#pragma once

#include <Playfield/playfield_export.h>

#include <memory>
#include <vector>

namespace Playfield {

class GameStateChange;
class GameStateChangeFifo;
class GameplayContainer;

// Reads the changes of a game that nobody watches (the maximum-points estimate) from its FIFO into a
// gameplay container, and keeps the point total. The total is the last GameStatePoints total
// truncated to an int, the same figure a watched game records, not a sum of truncated amounts.
class PLAYFIELD_EXPORT GameStateChangeLogger
{
public:
    explicit GameStateChangeLogger(std::shared_ptr<GameStateChangeFifo> fifo);

    // Takes every queued change into the container, in order.
    void getNewEventsFromFifo(GameplayContainer& container);

    int pointTotal() const { return m_pointTotal; }
    int changeCount() const { return m_changeCount; }

private:
    std::shared_ptr<GameStateChangeFifo> m_fifo;
    std::vector<std::shared_ptr<GameStateChange>> m_buffer;
    int m_pointTotal = 0;
    int m_changeCount = 0;
};

} // namespace Playfield

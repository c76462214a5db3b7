/*
 * Drains the fifo into the gameplay container in posting order, noting the latest point total and
 * pitch counts on the way.
 */
#include <Playfield/GameStateChangeLogger.h>

#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameplayContainer.h>

namespace Playfield {

GameStateChangeLogger::GameStateChangeLogger(std::shared_ptr<GameStateChangeFifo> fifo)
    : m_fifo(std::move(fifo))
{ }

void GameStateChangeLogger::getNewEventsFromFifo(GameplayContainer& container)
{
    if (!m_fifo)
        return;
    // The buffer is a member, so its capacity can serve the next call.
    m_buffer.clear();
    m_fifo->takeAllChanges(m_buffer);
    for (auto& change : m_buffer) {
        // Inspected before the move below, which empties the pointer.
        if (const auto* points = dynamic_cast<const GameStatePoints*>(change.get()))
            m_pointTotal = int(points->total());
        else if (const auto* counts = dynamic_cast<const GameStatePitchCounts*>(change.get())) {
            container.setPlayedPitchCount(counts->played());
            container.setRequiredPitchCount(counts->required());
        }
        container.pushBack(std::move(change));
        ++m_changeCount;
    }
    m_buffer.clear();
}

} // namespace Playfield

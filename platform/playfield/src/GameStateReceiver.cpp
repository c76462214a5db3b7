/*
 * Routes each kind of state change to its own handler by double dispatch. A caller holding just a
 * base change calls deliver(), which runs in the concrete class and passes itself to the matching
 * process method of the receiver. No casts are needed, but a new kind needs both a deliver() and a
 * handler here. The file also holds small rules on applause and note quality.
 */
#include <Playfield/GameStateReceiver.h>

#include <algorithm>

#include <Playfield/GameStateClickDelay.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameStateLives.h>
#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePlayerNoteTremolo.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameStateUserMessage.h>

namespace Playfield {

GameStateReceiver::~GameStateReceiver() = default;

// The handlers do nothing by default, so a receiver overrides just those for the changes it cares
// about and ignores the rest.
void GameStateReceiver::processClickDelay(const GameStateClickDelay&) { }
void GameStateReceiver::processCountdown(const GameStateCountdown&) { }
void GameStateReceiver::processHeartbeat(const GameStateHeartbeat&) { }
void GameStateReceiver::processLives(const GameStateLives&) { }
void GameStateReceiver::processMissedNote(const GameStateMissedNote&) { }
void GameStateReceiver::processPitch(const GameStatePitch&) { }
void GameStateReceiver::processPitchCounts(const GameStatePitchCounts&) { }
void GameStateReceiver::processPlayerNote(const GameStatePlayerNote&) { }
void GameStateReceiver::processPlayerNoteTremolo(const GameStatePlayerNoteTremolo&) { }
void GameStateReceiver::processPoints(const GameStatePoints&) { }
void GameStateReceiver::processSongTime(const GameStateSongTime&) { }
void GameStateReceiver::processStage(const GameStateStage&) { }
void GameStateReceiver::processUserMessage(const GameStateUserMessage&) { }

// Here *this has its concrete type, which lets the handler receive the full change rather than the
// base. The other deliver() methods work the same way.
void GameStateClickDelay::deliver(GameStateReceiver& receiver) const
{
    receiver.processClickDelay(*this);
}

void GameStateCountdown::deliver(GameStateReceiver& receiver) const
{
    receiver.processCountdown(*this);
}

void GameStateHeartbeat::deliver(GameStateReceiver& receiver) const
{
    receiver.processHeartbeat(*this);
}

void GameStateLives::deliver(GameStateReceiver& receiver) const
{
    receiver.processLives(*this);
}

void GameStateMissedNote::deliver(GameStateReceiver& receiver) const
{
    receiver.processMissedNote(*this);
}

void GameStatePitch::deliver(GameStateReceiver& receiver) const
{
    receiver.processPitch(*this);
}

void GameStatePitchCounts::deliver(GameStateReceiver& receiver) const
{
    receiver.processPitchCounts(*this);
}

void GameStatePlayerNote::deliver(GameStateReceiver& receiver) const
{
    receiver.processPlayerNote(*this);
}

void GameStatePlayerNoteTremolo::deliver(GameStateReceiver& receiver) const
{
    receiver.processPlayerNoteTremolo(*this);
}

void GameStatePoints::deliver(GameStateReceiver& receiver) const
{
    receiver.processPoints(*this);
}

void GameStateSongTime::deliver(GameStateReceiver& receiver) const
{
    receiver.processSongTime(*this);
}

void GameStateStage::deliver(GameStateReceiver& receiver) const
{
    receiver.processStage(*this);
}

void GameStateUserMessage::deliver(GameStateReceiver& receiver) const
{
    receiver.processUserMessage(*this);
}

} // namespace Playfield

namespace Playfield {

GameStateChange::~GameStateChange() = default;

// With nothing required the threshold would be 0 and silence would earn applause, so at least one
// played pitch is asked for instead. Otherwise three quarters are enough: of 10 required the limit
// is 7.5, so 8 passes and 7 does not. The comparison is in double, so the limit is not rounded
// down.
bool GameStatePitchCounts::giveApplause(int played, int required)
{
    if (required <= 0)
        return played > 0;
    return double(played) >= 0.75 * double(required);
}

float GameStatePlayerNote::weakestQuality() const
{
    // The worse of the two decides: timing 0.9 with pitch 0.4 gives 0.4, where an average would
    // hide the poor pitch.
    return std::min(m_timingQuality, m_pitchQuality);
}

} // namespace Playfield

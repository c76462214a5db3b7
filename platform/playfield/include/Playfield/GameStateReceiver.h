#pragma once

#include <Playfield/playfield_export.h>

namespace Playfield {

class GameStateClickDelay;
class GameStateCountdown;
class GameStateHeartbeat;
class GameStateLives;
class GameStateMissedNote;
class GameStatePitch;
class GameStatePitchCounts;
class GameStatePlayerNote;
class GameStatePlayerNoteTremolo;
class GameStatePoints;
class GameStateSongTime;
class GameStateStage;
class GameStateUserMessage;

// What a game shows of its changes: GameStateChange::deliver calls the slot of the change's kind. Every
// slot does nothing unless overridden, so a receiver overrides only what it shows. Called on the thread
// that takes the changes from the FIFO (the GUI thread).
class PLAYFIELD_EXPORT GameStateReceiver
{
public:
    virtual ~GameStateReceiver();

    virtual void processClickDelay(const GameStateClickDelay& change);
    virtual void processCountdown(const GameStateCountdown& change);
    virtual void processHeartbeat(const GameStateHeartbeat& change);
    virtual void processLives(const GameStateLives& change);
    virtual void processMissedNote(const GameStateMissedNote& change);
    virtual void processPitch(const GameStatePitch& change);
    virtual void processPitchCounts(const GameStatePitchCounts& change);
    virtual void processPlayerNote(const GameStatePlayerNote& change);
    virtual void processPlayerNoteTremolo(const GameStatePlayerNoteTremolo& change);
    virtual void processPoints(const GameStatePoints& change);
    virtual void processSongTime(const GameStateSongTime& change);
    virtual void processStage(const GameStateStage& change);
    virtual void processUserMessage(const GameStateUserMessage& change);
};

} // namespace Playfield

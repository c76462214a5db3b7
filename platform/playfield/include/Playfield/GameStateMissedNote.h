#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// The player did not play the note.
class PLAYFIELD_EXPORT GameStateMissedNote : public GameStateChange
{
public:
    GameStateMissedNote(double time, int noteIndex)
        : GameStateChange(time)
        , m_noteIndex(noteIndex)
    { }

    int noteIndex() const { return m_noteIndex; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_noteIndex;
};

} // namespace Playfield

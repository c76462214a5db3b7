/*
 * Reports a tremolo with pitch figures only, where GameStatePlayerNote also has timing ones.
 */
#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// A tremolo on a note.
class PLAYFIELD_EXPORT GameStatePlayerNoteTremolo : public GameStateChange
{
public:
    GameStatePlayerNoteTremolo(double time, int noteIndex, float pitchQuality, float pitchOffset)
        : GameStateChange(time)
        , m_noteIndex(noteIndex)
        , m_pitchQuality(pitchQuality)
        , m_pitchOffset(pitchOffset)
    { }

    int noteIndex() const { return m_noteIndex; }
    float pitchQuality() const { return m_pitchQuality; }
    float pitchOffset() const { return m_pitchOffset; }

    // The class does not derive from GameStatePlayerNote, so a receiver that overrides only
    // processPlayerNote gets nothing from it; processPlayerNoteTremolo is a separate slot.
    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_noteIndex;
    float m_pitchQuality;
    float m_pitchOffset;
};

} // namespace Playfield

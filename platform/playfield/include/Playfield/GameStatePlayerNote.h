#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// The player started a note: how well its timing and pitch matched (0 to 1) and by how much they were
// off (seconds, relative frequency).
class PLAYFIELD_EXPORT GameStatePlayerNote : public GameStateChange
{
public:
    GameStatePlayerNote(
        double time, int noteIndex, float timingQuality, float pitchQuality, float timeOffset, float pitchOffset)
        : GameStateChange(time)
        , m_noteIndex(noteIndex)
        , m_timingQuality(timingQuality)
        , m_pitchQuality(pitchQuality)
        , m_timeOffset(timeOffset)
        , m_pitchOffset(pitchOffset)
    { }

    int noteIndex() const { return m_noteIndex; }
    float timingQuality() const { return m_timingQuality; }
    float pitchQuality() const { return m_pitchQuality; }
    float timeOffset() const { return m_timeOffset; }
    float pitchOffset() const { return m_pitchOffset; }
    // The lower of the two qualities: what the note is coloured by.
    float weakestQuality() const;

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_noteIndex;
    float m_timingQuality;
    float m_pitchQuality;
    float m_timeOffset;
    float m_pitchOffset;
};

} // namespace Playfield

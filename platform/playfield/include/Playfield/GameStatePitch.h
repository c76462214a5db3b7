/*
 * Carries one pitch reading, tied to a note by index, from the poster to the receiver's
 * processPitch slot.
 */
#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// A pitch reading during a note.
class PLAYFIELD_EXPORT GameStatePitch : public GameStateChange
{
public:
    // The four floats sit side by side and are stored unchecked, so arguments in the wrong order
    // compile without complaint.
    GameStatePitch(double time, int noteIndex, float frequency, float expectedFrequency, float quality,
        float fourthValue, bool scored)
        : GameStateChange(time)
        , m_noteIndex(noteIndex)
        , m_frequency(frequency)
        , m_expectedFrequency(expectedFrequency)
        , m_quality(quality)
        , m_fourthValue(fourthValue)
        , m_scored(scored)
    { }

    int noteIndex() const { return m_noteIndex; }
    float frequency() const { return m_frequency; }
    // Kept beside the measured value so a receiver can work out the deviation itself: 442 against
    // 440 gives a ratio of about 1.0045.
    float expectedFrequency() const { return m_expectedFrequency; }
    float quality() const { return m_quality; }
    float fourthValue() const { return m_fourthValue; }
    bool scored() const { return m_scored; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_noteIndex;
    float m_frequency;
    float m_expectedFrequency;
    float m_quality;
    float m_fourthValue;
    bool m_scored;
};

} // namespace Playfield

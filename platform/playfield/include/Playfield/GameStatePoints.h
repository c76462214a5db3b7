#pragma once

#include <Playfield/GameStateChange.h>

namespace Playfield {

// Points earned on a note and the running total after them.
class PLAYFIELD_EXPORT GameStatePoints : public GameStateChange
{
public:
    GameStatePoints(double time, int noteIndex, float points, float total)
        : GameStateChange(time)
        , m_noteIndex(noteIndex)
        , m_points(points)
        , m_total(total)
    { }

    int noteIndex() const { return m_noteIndex; }
    float points() const { return m_points; }
    float total() const { return m_total; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    int m_noteIndex;
    float m_points;
    float m_total;
};

} // namespace Playfield

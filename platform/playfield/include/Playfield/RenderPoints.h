#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

namespace Playfield {

class GameStatePoints;

// The running total of points in the upper right corner of the view, counting up to each new total.
class PLAYFIELD_EXPORT RenderPoints : public RenderObject
{
public:
    RenderPoints();

    void processPoints(const GameStatePoints& points);
    float total() const { return m_total; }
    float shown() const { return m_shown; }

    void update(float seconds) override;
    void render(Context& context) override;
    const char* typeName() const override { return "RenderPoints"; }

private:
    float m_total = 0.0f;
    float m_shown = 0.0f;
    float m_flash = 0.0f;
};

} // namespace Playfield

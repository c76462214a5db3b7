#pragma once

#include <Playfield/GameStateChange.h>
#include <Playfield/Stage.h>

namespace Playfield {

// The game moved to a stage (0 count-in, 1 play, 2 finished).
class PLAYFIELD_EXPORT GameStateStage : public GameStateChange
{
public:
    GameStateStage(double time, Stage stage)
        : GameStateChange(time)
        , m_stage(stage)
    { }

    Stage stage() const { return m_stage; }

    void deliver(GameStateReceiver& receiver) const override;

private:
    Stage m_stage;
};

} // namespace Playfield

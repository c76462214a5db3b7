#pragma once

#include <Tunetrail/NotesWalkThrough.h>
#include <Tunetrail/TunetrailLogic_D.h>

namespace Tunetrail {

// Advances at three quarters of real time but waits at the notes the player has not played yet.
class TUNETRAIL_EXPORT TunetrailLogic_DWalkThrough : public TunetrailLogic_D
{
public:
    TunetrailLogic_DWalkThrough(
        std::shared_ptr<Playfield::GameStateChangeFifo> fifo, std::shared_ptr<Playfield::GameplayContext> context);

    void play(const float* block, int frames) override;
    Notes& notes() override { return *m_notes; }
    std::shared_ptr<Hearken::MatchScoreToFFTBase> createMatchScoreToFFT() override;
    void prepare(float sampleRate) override;

    static float speedMultiplier() { return 0.75f; }

private:
    std::shared_ptr<NotesWalkThrough> m_notes;
};

} // namespace Tunetrail

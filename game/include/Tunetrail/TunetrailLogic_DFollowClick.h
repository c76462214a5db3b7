#pragma once

#include <Tunetrail/NotesFollowClick.h>
#include <Tunetrail/TunetrailLogic_D.h>

namespace Tunetrail {

// Follows the audio clock at the chosen speed whatever the player does, with clicks.
class TUNETRAIL_EXPORT TunetrailLogic_DFollowClick : public TunetrailLogic_D
{
public:
    TunetrailLogic_DFollowClick(
        std::shared_ptr<Playfield::GameStateChangeFifo> fifo, std::shared_ptr<Playfield::GameplayContext> context);

    void play(const float* block, int frames) override;
    Notes& notes() override { return *m_notes; }
    std::shared_ptr<Hearken::MatchScoreToFFTBase> createMatchScoreToFFT() override;
    void prepare(float sampleRate) override;

private:
    void prepareClickLimit();
    void maybeSendUserMessage(double before, double after, double realFirst);

    std::shared_ptr<NotesFollowClick> m_notes;
};

} // namespace Tunetrail

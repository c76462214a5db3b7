#pragma once

#include <Tunetrail/ScoringLogic.h>

#include <memory>

namespace Playfield {
class GameStateChangeFifo;
}

namespace Tunetrail {

class TunetrailLogic_D;

// The points logic of a song game. Every change carries the logic's song clock; changes come from
// the FIFO's pool, so reporting allocates nothing once the pool is sized.
class TUNETRAIL_EXPORT SongScoringLogic : public ScoringLogic
{
public:
    SongScoringLogic(TunetrailLogic_D& logic, std::shared_ptr<Playfield::GameStateChangeFifo> fifo);
    SongScoringLogic(const SongScoringLogic&) = default;

    void sendGameFinished() override;
    void sendPlayerNoteOn(
        int noteIndex, float timingQuality, float pitchQuality, float timeOffset, float pitchOffset) override;
    void sendPlayerTremolo(int noteIndex, float pitchQuality, float pitchOffset, float extraValue) override;
    void sendPlayerMissedNote(int noteIndex) override;
    void sendPlayerPitch(int noteIndex, float frequency, float expectedFrequency, float quality, float weight,
        float sixthValue, bool scored) override;
    void sendSongTime(Scorebase::SongTime songTime) override;
    void sendHeartbeat(int frames) override;
    void sendGameStateClickDelay(const Hearken::ClickDelayEstimate& estimate) override;

    float totalPoints() const { return m_totalPoints; }

private:
    void increasePoints(int noteIndex, double points);
    double now() const;

    TunetrailLogic_D& m_logic;
    std::shared_ptr<Playfield::GameStateChangeFifo> m_fifo;
    float m_totalPoints = 0.0f;
};

} // namespace Tunetrail

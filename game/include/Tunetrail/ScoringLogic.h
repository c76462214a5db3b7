#pragma once

#include <Scorebase/SongTime.h>
#include <Tunetrail/tunetrail_export.h>

namespace Hearken {
struct ClickDelayEstimate;
}

namespace Tunetrail {

// Everything the game tells the framework while it plays: qualities become points, and song times,
// heartbeats, click delays and the end become game-state changes. Audio thread only.
class TUNETRAIL_EXPORT ScoringLogic
{
public:
    ScoringLogic() = default;
    ScoringLogic(const ScoringLogic&) = default;
    ScoringLogic& operator=(const ScoringLogic&) = default;
    virtual ~ScoringLogic();

    virtual void sendGameFinished() = 0;
    virtual void sendPlayerNoteOn(
        int noteIndex, float timingQuality, float pitchQuality, float timeOffset, float pitchOffset)
        = 0;
    virtual void sendPlayerTremolo(int noteIndex, float pitchQuality, float pitchOffset, float extraValue) = 0;
    virtual void sendPlayerMissedNote(int noteIndex) = 0;
    virtual void sendPlayerPitch(int noteIndex, float frequency, float expectedFrequency, float quality, float weight,
        float sixthValue, bool scored)
        = 0;
    virtual void sendSongTime(Scorebase::SongTime songTime) = 0;
    virtual void sendHeartbeat(int frames) = 0;
    virtual void sendGameStateClickDelay(const Hearken::ClickDelayEstimate& estimate) = 0;
};

} // namespace Tunetrail

#pragma once

#include <Playfield/playfield_export.h>

#include <Widgetry/TimeStampTimeZone.h>

#include <memory>
#include <vector>

namespace Scorebase {
class SequenceTrack;
}

namespace Playfield {

class GameStateChange;

// The record of one played game: every change in the order it was shown, the points, the pitch counts,
// whether the player broke it off, and when it started and ended. Filled on the GUI thread (and by
// the maximum-points estimate on its own thread, in its own container).
class PLAYFIELD_EXPORT GameplayContainer
{
public:
    void pushBack(std::shared_ptr<GameStateChange> change);
    const std::vector<std::shared_ptr<GameStateChange>>& changes() const { return m_changes; }

    int points() const { return m_points; }
    void setPoints(int points) { m_points = points; }
    int playedPitchCount() const { return m_playedPitchCount; }
    void setPlayedPitchCount(int count) { m_playedPitchCount = count; }
    int requiredPitchCount() const { return m_requiredPitchCount; }
    void setRequiredPitchCount(int count) { m_requiredPitchCount = count; }
    bool interrupted() const { return m_interrupted; }
    void setInterrupted(bool interrupted) { m_interrupted = interrupted; }
    const Widgetry::TimeStampTimeZone& startTime() const { return m_startTime; }
    void setStartTime(const Widgetry::TimeStampTimeZone& time) { m_startTime = time; }
    const Widgetry::TimeStampTimeZone& endTime() const { return m_endTime; }
    void setEndTime(const Widgetry::TimeStampTimeZone& time) { m_endTime = time; }

    // The mean, over the notes the game reached (up to the highest note index reported, played or
    // missed, within the track's playable notes), of each note's best quality: the weaker of timing
    // and pitch of its best start. A note never started counts 0; 0 when no note was reached.
    float calculateAverageQuality(const Scorebase::SequenceTrack& track);
    float averageQuality() const { return m_averageQuality; }

private:
    std::vector<std::shared_ptr<GameStateChange>> m_changes;
    int m_points = 0;
    int m_playedPitchCount = 0;
    int m_requiredPitchCount = 0;
    bool m_interrupted = false;
    float m_averageQuality = 0.0f;
    Widgetry::TimeStampTimeZone m_startTime;
    Widgetry::TimeStampTimeZone m_endTime;
};

} // namespace Playfield

#pragma once

#include <Hearken/MatchScoreToFFTBase.h>
#include <Tunetrail/tunetrail_export.h>

#include <memory>

namespace Tunetrail {

class ScoringLogic;

// Listens to the score matcher and turns its reports into qualities between 0 and 1, which the
// points logic turns into points. Counts the pitch reports for the end of the game.
class TUNETRAIL_EXPORT Notes : public Hearken::MatchScoreToFFTBase::Listener, public std::enable_shared_from_this<Notes>
{
public:
    Notes() = default;
    Notes(const Notes&) = default;
    Notes& operator=(const Notes&) = default;
    ~Notes() override;

    void noteOn(int noteIndex, float timeOffset, float frequency, float expectedFrequency, bool lenient) override;
    void tremolo(int noteIndex, float frequency, float expectedFrequency, float extraValue) override;
    void pitch(int noteIndex, float frequency, float expectedFrequency, float weight) override;
    void missedNote(int noteIndex) override;
    // Listens to the matcher from now on; throws std::bad_weak_ptr without a shared owner.
    virtual void prepare(std::shared_ptr<Hearken::MatchScoreToFFTBase> matcher, std::shared_ptr<ScoringLogic> scoring);

    // A quarter tone as a relative frequency difference.
    float maxPitchDifference() const;
    float perfectPitchDifference() const;
    // clamp((max - |difference|) / (max - perfect)); 0 for what is not a finite number.
    static float calculateQuality(float difference, float perfect, float max);
    static float pitchDifferenceRelative(float frequency, float expected);

    void setPerfectPitchRangeRelative(float range) { m_perfectPitchRangeRelative = range; }
    float perfectPitchRangeRelative() const { return m_perfectPitchRangeRelative; }
    int playerPitchTimes() const { return m_playerPitchTimes; }
    int totalRequiredPitchTimes() const { return m_totalRequiredPitchTimes; }

private:
    int m_totalRequiredPitchTimes = 0;
    int m_playerPitchTimes = 0;
    std::shared_ptr<ScoringLogic> m_scoring;
    float m_perfectPitchRangeRelative = 0.4f;
};

} // namespace Tunetrail

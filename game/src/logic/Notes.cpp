/*
 * Rates what was heard from the player and passes the ratings to the scoring logic. Time and pitch
 * offsets both go through calculateQuality, which maps a distance from the target to a value from
 * 0 to 1. prepare has to come first, since the rating methods send to the scoring object it
 * stores, and it also signs this object up as the matcher's listener. The follow-click and
 * walk-through classes forward to the base ratings unchanged.
 */
#include <Tunetrail/Notes.h>
#include <Tunetrail/NotesFollowClick.h>
#include <Tunetrail/NotesWalkThrough.h>
#include <Tunetrail/ScoringLogic.h>

#include <algorithm>
#include <cmath>

namespace Tunetrail {

namespace {

// Infinity and NaN rate 0. std::clamp alone would turn positive infinity into a full 1 and let NaN
// through into the points.
float clamp01(float value)
{
    if (!std::isfinite(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

// The start of a note counts as in time this close to the written begin, and not at all from 0.4 s.
constexpr float timingZeroSeconds = 0.4f;
// Quality stays 1 up to 0.2 s from the written begin, or 0.3 s for lenient notes, and then falls
// evenly to 0 at timingZeroSeconds.
constexpr float timingWindowSeconds = 0.2f;
constexpr float lenientTimingWindowSeconds = 0.3f;
constexpr float lenientPerfectShare = 0.75f;

} // namespace

Notes::~Notes() = default;

// Half a semitone as a relative frequency difference, about 0.0293: with 440 Hz expected, a pitch
// about 12.9 Hz too high rates 0.
float Notes::maxPitchDifference() const
{
    static const float quarterTone = std::pow(2.0f, 1.0f / 24.0f) - 1.0f;
    return quarterTone;
}

float Notes::perfectPitchDifference() const
{
    return maxPitchDifference() * m_perfectPitchRangeRelative;
}

// A straight line from 1 at perfect to 0 at max, the same on both sides of the target. With
// perfect 0.2 and max 0.4, a difference of -0.3 gives 0.1 / 0.2 = 0.5. perfect has to be below max
// for the line to fall.
float Notes::calculateQuality(float difference, float perfect, float max)
{
    return clamp01((max - std::fabs(difference)) / (max - perfect));
}

// Positive when the player is sharp and negative when flat: 450 Hz against 440 Hz gives about
// 0.023. An expected frequency of 0 gives no finite value, which clamp01 later rates 0.
float Notes::pitchDifferenceRelative(float frequency, float expected)
{
    return frequency / expected - 1.0f;
}

void Notes::prepare(std::shared_ptr<Hearken::MatchScoreToFFTBase> matcher, std::shared_ptr<ScoringLogic> scoring)
{
    // Works only when a shared_ptr already owns this object, so prepare cannot be called from a
    // constructor.
    const std::shared_ptr<Notes> self = shared_from_this();
    m_scoring = std::move(scoring);
    // A fresh matcher has room; a full list was traced, and the game then hears no notes.
    if (matcher)
        (void)matcher->appendListener(self);
}

void Notes::noteOn(int noteIndex, float timeOffset, float frequency, float expectedFrequency, bool lenient)
{
    const float max = maxPitchDifference();
    const float perfect = lenient ? lenientPerfectShare * max : perfectPitchDifference();
    const float window = lenient ? lenientTimingWindowSeconds : timingWindowSeconds;
    const float timingQuality = calculateQuality(timeOffset, window, timingZeroSeconds);
    const float pitchOffset = pitchDifferenceRelative(frequency, expectedFrequency);
    const float pitchQuality = calculateQuality(pitchOffset, perfect, max);
    m_scoring->sendPlayerNoteOn(noteIndex, timingQuality, pitchQuality, timeOffset, pitchOffset);
}

void Notes::tremolo(int noteIndex, float frequency, float expectedFrequency, float extraValue)
{
    // A tremolo's pitch wanders: the window is twice as wide, about a semitone.
    const float pitchOffset = pitchDifferenceRelative(frequency, expectedFrequency);
    // Only the outer limit doubles, to about 0.0586; the range that counts as perfect is the same
    // as for a plain pitch.
    const float quality = calculateQuality(pitchOffset, perfectPitchDifference(), 2.0f * maxPitchDifference());
    m_scoring->sendPlayerTremolo(noteIndex, quality, pitchOffset, extraValue);
    // Tremolo and pitch reports both count here, note starts do not. The total is set against the
    // required number when the game ends.
    ++m_playerPitchTimes;
}

void Notes::pitch(int noteIndex, float frequency, float expectedFrequency, float weight)
{
    const float quality = calculateQuality(
        pitchDifferenceRelative(frequency, expectedFrequency), perfectPitchDifference(), maxPitchDifference());
    m_scoring->sendPlayerPitch(noteIndex, frequency, expectedFrequency, quality, weight, 0.0f, true);
    ++m_playerPitchTimes;
}

void Notes::missedNote(int noteIndex)
{
    m_scoring->sendPlayerMissedNote(noteIndex);
}

void NotesFollowClick::noteOn(int noteIndex, float timeOffset, float frequency, float expectedFrequency, bool lenient)
{
    Notes::noteOn(noteIndex, timeOffset, frequency, expectedFrequency, lenient);
}

void NotesFollowClick::tremolo(int noteIndex, float frequency, float expectedFrequency, float extraValue)
{
    Notes::tremolo(noteIndex, frequency, expectedFrequency, extraValue);
}

void NotesFollowClick::pitch(int noteIndex, float frequency, float expectedFrequency, float weight)
{
    Notes::pitch(noteIndex, frequency, expectedFrequency, weight);
}

void NotesFollowClick::missedNote(int noteIndex)
{
    Notes::missedNote(noteIndex);
}

void NotesWalkThrough::noteOn(int noteIndex, float timeOffset, float frequency, float expectedFrequency, bool lenient)
{
    Notes::noteOn(noteIndex, timeOffset, frequency, expectedFrequency, lenient);
}

void NotesWalkThrough::tremolo(int noteIndex, float frequency, float expectedFrequency, float extraValue)
{
    Notes::tremolo(noteIndex, frequency, expectedFrequency, extraValue);
}

void NotesWalkThrough::pitch(int noteIndex, float frequency, float expectedFrequency, float weight)
{
    Notes::pitch(noteIndex, frequency, expectedFrequency, weight);
}

void NotesWalkThrough::missedNote(int noteIndex)
{
    Notes::missedNote(noteIndex);
}

} // namespace Tunetrail

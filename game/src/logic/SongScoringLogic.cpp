/*
 * Turns ratings into events on the game's fifo and adds up the points. A rating is posted first;
 * if it earns something, increasePoints then posts the amount together with the new total. Song
 * time, sample rate and multiplier are read from the logic object, which is held by reference and
 * has to outlive this one. sendHeartbeat also writes back to it, moving its elapsed time forward.
 */
#include <Tunetrail/SongScoringLogic.h>

#include <Tunetrail/Notes.h>
#include <Tunetrail/TunetrailLogic_D.h>

#include <Basalt/Trace.h>
#include <Hearken/ClickDelayEstimate.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateClickDelay.h>
#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePlayerNoteTremolo.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateSongTime.h>
#include <Scorebase/TimedNotes.h>

#include <algorithm>
#include <cmath>

namespace Tunetrail {

using Basalt::Trace;
using namespace Playfield;

namespace {

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

constexpr double heartbeatSeconds = 5.0;
constexpr float ricochetBonus = 0.7f;

} // namespace

ScoringLogic::~ScoringLogic() = default;

SongScoringLogic::SongScoringLogic(TunetrailLogic_D& logic, std::shared_ptr<GameStateChangeFifo> fifo)
    : m_logic(logic)
    , m_fifo(std::move(fifo))
{ }

double SongScoringLogic::now() const
{
    return m_logic.m_songSeconds;
}

void SongScoringLogic::sendGameFinished()
{
    // gameFinished posts the pitch counts and stage 2; posting them again would put two ends into
    // a game's record.
    m_logic.gameFinished();
}

void SongScoringLogic::sendPlayerNoteOn(
    int noteIndex, float timingQuality, float pitchQuality, float timeOffset, float pitchOffset)
{
    // Timing and pitch count equally, and each gives at least a quarter of its share, so a badly
    // rated start still earns about 0.17 and a perfect one about 0.67. Timing 0.5 with pitch 1
    // gives (0.625 + 1) / 3, about 0.54.
    float points = (clamp01(0.75f * timingQuality + 0.25f) + clamp01(0.75f * pitchQuality + 0.25f)) * 0.333333f;
    const auto& notes = m_logic.timedNotes();
    // The sign is tested before the cast, which would turn a negative index into a huge one. An
    // index outside the timed notes gets no bonus.
    if (noteIndex >= 0 && size_t(noteIndex) < notes.size() && notes.note(size_t(noteIndex)).isRicochet())
        points += ricochetBonus;
    Trace::debug("SongScoringLogic::sendPlayerNoteOn # %.2lf %d to = %f tq = %.2f po = %f pq = %.2f points: %.2f",
        now(), noteIndex, double(timeOffset), double(timingQuality), double(pitchOffset), double(pitchQuality),
        double(points));
    m_fifo->addChange(
        m_fifo->make<GameStatePlayerNote>(now(), noteIndex, timingQuality, pitchQuality, timeOffset, pitchOffset));
    if (points > 0.0f)
        increasePoints(noteIndex, double(m_logic.pointMultiplier() * points));
}

void SongScoringLogic::sendPlayerTremolo(int noteIndex, float pitchQuality, float pitchOffset, float)
{
    // Between 0.075 and 0.3 for each report, before the multiplier.
    const float points = clamp01(0.75f * pitchQuality + 0.25f) * 0.3f;
    Trace::debug("SongScoringLogic::sendPlayerTremolo # %.2lf %d po = %f pq = %.2f points: %.2f", now(), noteIndex,
        double(pitchOffset), double(pitchQuality), double(points));
    m_fifo->addChange(m_fifo->make<GameStatePlayerNoteTremolo>(now(), noteIndex, pitchQuality, pitchOffset));
    if (points > 0.0f)
        increasePoints(noteIndex, double(m_logic.pointMultiplier() * points));
}

// A miss is only reported; it takes no points away.
void SongScoringLogic::sendPlayerMissedNote(int noteIndex)
{
    Trace::debug("SongScoringLogic::sendPlayerMissedNote # %.2lf %d", now(), noteIndex);
    m_fifo->addChange(m_fifo->make<GameStateMissedNote>(now(), noteIndex));
}

void SongScoringLogic::sendPlayerPitch(
    int noteIndex, float frequency, float expectedFrequency, float quality, float weight, float sixthValue, bool scored)
{
    Trace::debug("SongScoringLogic::sendPlayerPitch # %d %.2f %.2f, q: %.2f", noteIndex, double(frequency),
        double(expectedFrequency), double(quality));
    m_fifo->addChange(
        m_fifo->make<GameStatePitch>(now(), noteIndex, frequency, expectedFrequency, quality, sixthValue, scored));
    // Pitches that are not scored are still posted, but leave the total alone. A scored one earns
    // between about 0.083 and 0.333, times its weight and the multiplier.
    if (scored) {
        const float points = weight * clamp01(0.75f * quality + 0.25f) * 0.333334f * m_logic.pointMultiplier();
        increasePoints(noteIndex, double(points));
    }
}

void SongScoringLogic::sendSongTime(Scorebase::SongTime songTime)
{
    m_fifo->addChange(m_fifo->make<GameStateSongTime>(now(), songTime));
}

// Elapsed time is counted from audio frames and not from song time, so it also advances during the
// countdown.
void SongScoringLogic::sendHeartbeat(int frames)
{
    const double old = m_logic.m_elapsedSeconds;
    const double elapsed = old + double(frames) / m_logic.m_sampleRate;
    m_logic.m_elapsedSeconds = elapsed;
    // Compares numbered five-second slots: going from 4.99 to 5.01 changes slot 0 to 1 and posts
    // one heartbeat. A block within one slot posts none.
    if (int(old / heartbeatSeconds) != int(elapsed / heartbeatSeconds))
        m_fifo->addChange(m_fifo->make<GameStateHeartbeat>(elapsed, m_logic.m_lastSongTime));
}

void SongScoringLogic::sendGameStateClickDelay(const Hearken::ClickDelayEstimate& estimate)
{
    // Samples to seconds: 2205 samples at 44100 Hz are 0.05 s.
    const double delaySeconds = double(estimate.filteredDelaySamples) / m_logic.m_sampleRate;
    m_fifo->addChange(m_fifo->make<GameStateClickDelay>(now(), delaySeconds, estimate.measuredDelayCount));
}

void SongScoringLogic::increasePoints(int noteIndex, double points)
{
    if (points == 0.0)
        return;
    // Tested before the addition, because a single NaN or infinity would spoil the running total
    // for the rest of the game.
    if (!std::isfinite(points)) {
        Trace::warning("SongScoringLogic::increasePoints # Ignoring a non-finite amount for note %d", noteIndex);
        return;
    }
    // The total is updated first, since the event carries the total with this amount included.
    m_totalPoints = float(double(m_totalPoints) + points);
    m_fifo->addChange(m_fifo->make<GameStatePoints>(now(), noteIndex, float(points), m_totalPoints));
}

} // namespace Tunetrail

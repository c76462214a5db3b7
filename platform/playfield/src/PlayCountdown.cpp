/*
 * Counts in the beats before a game, driven by the number of frames passed to update. prepare sets
 * the tempo and resets the state, so it comes first; update then posts each beat with its click
 * and, at the end, beat 0 and the finished callback. The hand-over is complete once isTimeToPlay
 * has returned true, and until then the length stays above zero.
 */
#include <Playfield/PlayCountdown.h>

#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateCountdown.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

using Basalt::Trace;

namespace Playfield {

namespace {

// Below any block; keeps the length positive until the hand-over was seen.
constexpr double pendingHandOverSeconds = 1e-9;

} // namespace

PlayCountdown::ClickPlayer::~ClickPlayer() = default;

PlayCountdown::PlayCountdown(
    std::shared_ptr<GameStateChangeFifo> fifo, std::weak_ptr<ClickPlayer> clickPlayer, bool sustained)
    : m_fifo(std::move(fifo))
    , m_clickPlayer(std::move(clickPlayer))
    , m_sustained(sustained)
{ }

void PlayCountdown::prepare(
    float sampleRate, int numerator, int denominator, int beats, double quartersPerMinute, double beatUnit)
{
    // The negated comparisons also catch NaN. All three values are replaced together, so the
    // fallback tempo is never mixed with the caller's beat unit.
    if (!(quartersPerMinute > 0.0) || !std::isfinite(quartersPerMinute) || denominator <= 0 || !(beatUnit > 0.0)) {
        Trace::warning(
            "PlayCountdown::prepare # Tempo %f, denominator %d, beat unit %f: counting in at 100 bpm in quarters",
            quartersPerMinute, denominator, beatUnit);
        quartersPerMinute = 100.0;
        denominator = 4;
        beatUnit = 4.0;
    }
    m_sampleRate = sampleRate > 0.0f ? double(sampleRate) : 44100.0;
    m_numerator = std::max(numerator, 1);
    m_beats = std::max(beats, 0);
    // At 120 quarters per minute with beat unit 4 and denominator 8, a beat lasts 60 / 120 * 4 / 8
    // = 0.25 s.
    m_beatSeconds = 60.0 / quartersPerMinute * beatUnit / double(denominator);
    m_elapsedFrames = 0;
    m_nextBeat = 0;
    m_finished = false;
    m_handedOver = false;
    m_length = std::max(double(m_beats) * m_beatSeconds, pendingHandOverSeconds);
    Trace::debug("PlayCountdown::prepare # %d beats of %.3f s", m_beats, m_beatSeconds);
}

void PlayCountdown::setOnFinishedCallback(std::function<void()> callback)
{
    m_onFinished = std::move(callback);
}

void PlayCountdown::post(double time, int beat)
{
    if (m_fifo)
        m_fifo->addChange(m_fifo->make<GameStateCountdown>(time, beat, m_beats, m_beatSeconds));
}

void PlayCountdown::update(int frames)
{
    if (m_finished || frames <= 0)
        return;
    // Counted in whole frames, so that beats fall on the same block however long the count-in is.
    const int64_t blockEnd = m_elapsedFrames + frames;
    const int64_t total = beatStartFrame(m_beats);
    // Every beat that starts inside this block, then the hand-over when the count-in ends in it.
    while (m_nextBeat < m_beats && beatStartFrame(m_nextBeat) < blockEnd) {
        // Beats are numbered up to the start of play: four of them run from -4 to -1, at -2.0 to
        // -0.5 s for half-second beats. Zero is kept for the hand-over.
        const int beat = m_nextBeat - m_beats;
        post(double(m_nextBeat - m_beats) * m_beatSeconds, beat);
        // The click player is held weakly; once it is gone the beats are still posted, just
        // without sound.
        if (auto player = m_clickPlayer.lock())
            player->playClick(beat);
        ++m_nextBeat;
    }
    m_elapsedFrames = blockEnd;
    // An end that falls exactly on the block's edge belongs to the next block, as it does for
    // beats. With no beats the total is 0 and the first update finishes.
    if (total < blockEnd) {
        m_finished = true;
        post(0.0, 0);
        if (m_onFinished)
            m_onFinished();
    }
    // The callback above may already have called isTimeToPlay; the length must then stay at 0.
    if (!m_handedOver)
        m_length = std::max(double(total - m_elapsedFrames) / m_sampleRate, pendingHandOverSeconds);
}

int64_t PlayCountdown::beatStartFrame(int beat) const
{
    // Computed from the beat's index and rounded once, so rounding errors do not add up over a
    // long count-in.
    return std::llround(double(beat) * m_beatSeconds * m_sampleRate);
}

bool PlayCountdown::isTimeToPlay()
{
    if (!m_finished)
        return false;
    // Asking changes the state: the first call after the end takes the hand-over and drops the
    // length to 0.
    m_handedOver = true;
    m_length = 0.0;
    return true;
}

} // namespace Playfield

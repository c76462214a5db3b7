/*
 * Turns audio blocks into song time for two game modes and tells the scoring where the song
 * stands. In follow-click mode the clock runs on its own while the stage is 1, with metronome or
 * lead-in clicks and a get-ready message on top. In walk-through mode the matcher can hold the
 * clock at a note it is still waiting for. Both keep the position in m_songSeconds, feed each
 * processed block to the FFT driver and finish the game at the song's duration. prepare must come
 * before play, because it creates m_scoring, without which play returns at once.
 */
#include <Tunetrail/TunetrailLogic_DFollowClick.h>
#include <Tunetrail/TunetrailLogic_DWalkThrough.h>

#include <Tunetrail/ScoringLogic.h>

#include <Basalt/Trace.h>
#include <Hearken/ClickDetector1.h>
#include <Hearken/MatchScoreToFFT.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateUserMessage.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Signalry/FFTDriver.h>

#include <cmath>

namespace Tunetrail {

using Basalt::Trace;
using namespace Playfield;

namespace {

// Measured in song time, so slower play spreads the reports further apart in real time.
constexpr double songTimePostSeconds = 0.01;
// The get-ready message needs this much real time before the first note.
constexpr double userMessageMinimumSeconds = 1.5;
constexpr int userMessageGetReady = 1;
constexpr int unlimitedClicks = 1000000;
// The clock is a sum of block lengths, which rounds: a song of exactly n blocks would otherwise
// end a nanosecond short of its length and never finish.
constexpr double endToleranceSeconds = 1e-9;

bool atEnd(double songSeconds, double durationSeconds)
{
    return songSeconds >= durationSeconds - endToleranceSeconds;
}

// Counts quarter notes: sixteenths 0 to just under 4 give 0, and 4 gives 1. The cast truncates
// toward zero, so the start value of -1 also gives 0 and cannot be told from the first beat.
int beatOf(const Scorebase::SongTime& time)
{
    return int(time.sixteenth * 0.25f);
}

// A count from the options is used only outside walk-through and only when it is not negative: 5
// gives 5, 0 gives 0, and -1 gives the default of 3. Walk-through waits for the player, so it
// allows no early notes.
Hearken::MatchScoreToFFT::Settings matcherSettings(const GameplayContext& context, bool walkThrough)
{
    Hearken::MatchScoreToFFT::Settings settings;
    const GameOptions& options = context.options();
    settings.instrument = context.instrument();
    settings.startFrames = 3;
    settings.overtoneCount = !walkThrough && options.matcherCount1() >= 0 ? options.matcherCount1() : 3;
    settings.endFrames = !walkThrough && options.matcherCount2() >= 0 ? options.matcherCount2() : 3;
    settings.waitForPlayer = walkThrough;
    settings.lateSeconds = 0.5f;
    settings.a4Frequency = 440.0f;
    settings.earlySeconds = walkThrough ? 0.0f : 0.2f;
    settings.competitorShare = 0.7f;
    settings.pitchReportsPerSecond = 30.0f;
    return settings;
}

// A failed initialization is only traced. The matcher is returned all the same, so callers get a
// non-null pointer either way.
std::shared_ptr<Hearken::MatchScoreToFFTBase> makeMatcher(const std::shared_ptr<Signalry::FFTDriver>& driver,
    const Scorebase::TimedNotes& notes, const Hearken::MatchScoreToFFT::Settings& settings)
{
    auto matcher = std::make_shared<Hearken::MatchScoreToFFT>();
    if (!matcher->initialize(driver, notes, settings))
        Trace::error("TunetrailLogic_D::createMatchScoreToFFT # The matcher hears nothing");
    return matcher;
}

} // namespace

TunetrailLogic_DFollowClick::TunetrailLogic_DFollowClick(
    std::shared_ptr<GameStateChangeFifo> fifo, std::shared_ptr<GameplayContext> context)
    : TunetrailLogic_D(std::move(fifo), std::move(context))
    , m_notes(std::make_shared<NotesFollowClick>())
{ }

std::shared_ptr<Hearken::MatchScoreToFFTBase> TunetrailLogic_DFollowClick::createMatchScoreToFFT()
{
    return makeMatcher(m_fftDriver, m_timedNotes, matcherSettings(*m_context, false));
}

// The base class goes first: it creates m_scoring and the accompaniment track, which the two calls
// after it read.
void TunetrailLogic_DFollowClick::prepare(float sampleRate)
{
    TunetrailLogic_D::prepare(sampleRate);
    m_notes->prepare(m_matcher, m_scoring);
    prepareClickLimit();
}

// Decides how many clicks play may start: practically no limit with the metronome, the empty
// lead-in bars with piano accompaniment, and none otherwise.
void TunetrailLogic_DFollowClick::prepareClickLimit()
{
    m_clickLimit = 0;
    const GameOptions& live = m_context->options();
    if (live.hasAccompaniment(GameOptions::AccompanimentMetronome)) {
        m_clickLimit = unlimitedClicks;
        return;
    }
    if (!live.hasAccompaniment(GameOptions::AccompanimentPiano) || !m_accompanimentTrack)
        return;
    const int firstBar = m_accompanimentTrack->firstBarWithNotes(true);
    // A first note in bar 0 or 1 gets no preparation clicks; from bar 2 on, every bar before it is
    // counted.
    if (firstBar < 2)
        return;
    for (int bar = 0; bar < firstBar; ++bar) {
        const Scorebase::TimeSignature& signature = m_timing->timeSignature(size_t(bar));
        // Clicks are quarter notes, as in beatOf: a 4/4 bar adds 4 and a 6/8 bar adds 3.
        const int clicks = int(4.0f * float(signature.beats()) / float(signature.beatValue()));
        Trace::info("TunetrailLogic_DFollowClick::prepare # Adding %d preparation clicks", clicks);
        m_clickLimit += clicks;
    }
}

// before and after are the score seconds left to the first note on either side of the block's
// clock step. The message goes out at most once per preparation.
void TunetrailLogic_DFollowClick::maybeSendUserMessage(double before, double after, double realFirst)
{
    if (m_userMessageSent || m_stage.load(std::memory_order_relaxed) != 1 || !(realFirst > userMessageMinimumSeconds))
        return;
    const double speed = double(m_context->options().speedFactor());
    // The lead is real time, as realFirst is: at half speed 2.5 s of score time are 5 s to play.
    const double beforeReal = before / speed;
    const double afterReal = after / speed;
    const bool crossed = beforeReal > m_userMessageLeadSeconds && afterReal <= m_userMessageLeadSeconds;
    // When the first note comes sooner than the lead, the crossing cannot happen. With a lead of 5
    // s and a note at 3 s, the message goes out in the first running block instead.
    if (!crossed && !(realFirst < m_userMessageLeadSeconds))
        return;
    m_fifo->addChange(m_fifo->make<GameStateUserMessage>(m_songSeconds, userMessageGetReady));
    m_userMessageSent = true;
}

void TunetrailLogic_DFollowClick::play(const float* block, int frames)
{
    if (!m_scoring)
        return;
    const double first = m_timedNotes.firstNoteOnTime();
    const double before = first - m_songSeconds;
    const float speed = m_context->options().speedFactor();
    // Song time, not real time: 480 frames at 48000 Hz and speed 0.5 move the clock by 0.005 s.
    const double dt = double(float(frames) * speed) / m_sampleRate;
    if (m_stage.load(std::memory_order_relaxed) == 1) {
        m_songSeconds += dt;
        if (atEnd(m_songSeconds, m_songDurationSeconds.load(std::memory_order_relaxed))) {
            // The end: nothing more is heard, clicked or played after it.
            m_scoring->sendGameFinished();
            return;
        }
    }
    const double after = first - m_songSeconds;
    // A speed of zero would divide by zero here and in the message's own conversion.
    if (speed > 0.0f)
        maybeSendUserMessage(before, after, first / double(speed));
    m_secondsSinceSongTimePost += dt;

    const Scorebase::SongTime songTime = m_timing->secondsToSongTime(m_songSeconds);
    updateSynth(songTime);
    // At 48000 Hz and full speed, blocks of 256 frames add 5.33 ms each, so every second block
    // reports.
    if (m_secondsSinceSongTimePost > songTimePostSeconds) {
        m_scoring->sendSongTime(songTime);
        m_secondsSinceSongTimePost = 0.0;
    }
    if (m_stage.load(std::memory_order_relaxed) == 1 && m_clicksStarted < m_clickLimit) {
        // The flag lets the first click through, since the beat number does not change at the very
        // start.
        if (beatOf(songTime) != beatOf(m_lastSongTime) || !m_firstClickPlayed) {
            playClick(beatOf(songTime));
            m_firstClickPlayed = true;
            ++m_clicksStarted;
        }
    }
    // Updated even when no click is due, so the next block compares with its direct predecessor.
    m_lastSongTime = songTime;
    m_silencerDriver.update(m_songSeconds);
    // The matcher runs behind the song clock by the current click delay, and gets its time before
    // the block enters the FFT driver.
    if (m_matcher)
        m_matcher->updateTime(m_songSeconds - double(currentClickDelaySeconds()));
    m_fftDriver->input(block, frames);
}

TunetrailLogic_DWalkThrough::TunetrailLogic_DWalkThrough(
    std::shared_ptr<GameStateChangeFifo> fifo, std::shared_ptr<GameplayContext> context)
    : TunetrailLogic_D(std::move(fifo), std::move(context))
    , m_notes(std::make_shared<NotesWalkThrough>())
{ }

std::shared_ptr<Hearken::MatchScoreToFFTBase> TunetrailLogic_DWalkThrough::createMatchScoreToFFT()
{
    return makeMatcher(m_fftDriver, m_timedNotes, matcherSettings(*m_context, true));
}

void TunetrailLogic_DWalkThrough::prepare(float sampleRate)
{
    Trace::info("TunetrailLogic_DWalkThrough::prepare");
    TunetrailLogic_D::prepare(sampleRate);
    m_notes->prepare(m_matcher, m_scoring);
    m_songSeconds = 0.0;
}

// Unlike the follow-click clock, nothing is processed outside stage 1. The block goes in before
// the matcher is asked what it waits for, so the answer is as recent as it can be.
void TunetrailLogic_DWalkThrough::play(const float* block, int frames)
{
    if (!m_scoring || m_stage.load(std::memory_order_relaxed) != 1)
        return;
    const double dt = double(float(frames) * speedMultiplier()) / m_sampleRate;
    if (m_matcher)
        m_matcher->updateTime(m_songSeconds);
    m_fftDriver->input(block, frames);
    // A negative time means that no note holds the clock.
    const double waiting = m_matcher ? m_matcher->firstFilledTimeOfCurrentNotes() : -1.0;
    // With the clock at 2.000, a step of 0.010 and a note waiting at 2.004, the clock stops at
    // 2.004 and stays there until the matcher stops reporting that note.
    const double next = waiting >= 0.0 ? std::min(waiting, m_songSeconds + dt) : m_songSeconds + dt;
    const bool changed = next != m_songSeconds;
    m_songSeconds = next;
    if (atEnd(m_songSeconds, m_songDurationSeconds.load(std::memory_order_relaxed))) {
        m_scoring->sendGameFinished();
        return;
    }
    // A held clock sends no repeated position. The end check comes first, so a clock held at the
    // end still finishes the game.
    if (!changed)
        return;
    const Scorebase::SongTime songTime = m_timing->secondsToSongTime(m_songSeconds);
    updateSynth(songTime);
    m_scoring->sendSongTime(songTime);
    m_silencerDriver.update(m_songSeconds);
}

} // namespace Tunetrail

/*
 * Runs a game from countdown to applause. setLevel builds the timing, notes, matcher and countdown
 * from the context; update then takes each audio block through waiting callbacks, test input,
 * recording, countdown and play, and publishes figures for other threads. m_stage steers this:
 * blocks are played at 0 and 1, the countdown or moveToPlayStage sets 1, and gameFinished sets 2,
 * posts the end and gives up the audio modules.
 */
#include <Tunetrail/TunetrailLogic_D.h>

#include <Tunetrail/Notes.h>
#include <Tunetrail/SongScoringLogic.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleCompressor.h>
#include <Audioweave/ModuleSamplePlayer.h>
#include <Basalt/Guard.h>
#include <Basalt/Trace.h>
#include <Hearken/ClickDetector1.h>
#include <Hearken/MatchScoreToFFT.h>
#include <Hearken/MatchScoreToFFTFake.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameSynthesis.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/HearkenType.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Signalry/AnalysisFrequencyRangeHistory.h>
#include <Signalry/FFTDriver.h>
#include <Timbrekit/SilenceFrequencyBands.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>
#include <Widgetry/TimeStampTimeZone.h>

#include <algorithm>
#include <cmath>

namespace Tunetrail {

using Basalt::Trace;
using namespace Playfield;

namespace {

constexpr float fftWindowSeconds = 0.08f;
constexpr float fakePitchReportsPerSecond = 30.0f;

} // namespace

// Added to m_clickBaseKey, indexed by the beat modulo 8. The first beat has the highest key and
// the others lie two to five keys below it, so the start of a bar can be heard.
const int TunetrailLogic_D::clickKeyOffsets[8] = {0, -5, -2, -4, -3, -5, -2, -4};

// options() is read from the parameter before it is moved, and dsp() from m_context because the
// parameter is empty by then. Members are initialized in the order of their declaration, so
// m_options, m_context and m_dsp have to stay in that order in the class.
TunetrailLogic_D::TunetrailLogic_D(std::shared_ptr<GameStateChangeFifo> fifo, std::shared_ptr<GameplayContext> context)
    : m_options(context->options())
    , m_fifo(std::move(fifo))
    , m_context(std::move(context))
    , m_fftDriver(std::make_shared<Signalry::FFTDriver>())
    , m_dsp(m_context->dsp())
    , m_clickInstrument(GameSynthesis::defaultClickInstrument())
    , m_audioFileHandler(Audioweave::AudioFileHandler::instance())
{
    m_audioFileHandler->start();
    // A positive override wins over the context's multiplier. The choice is made once here; later
    // changes to the override do not reach this game.
    m_pointMultiplier = m_options.pointMultiplierOverride() > 0.0f ? m_options.pointMultiplierOverride()
                                                                   : m_context->pointMultiplier();
}

// Covers a game that is dropped before it finished. After gameFinished the modules are already
// gone.
TunetrailLogic_D::~TunetrailLogic_D()
{
    removeSynthModule();
}

// Has to be called once a shared_ptr owns the object, not from a constructor: weak_from_this would
// be empty there, and the countdown could not reach the game.
void TunetrailLogic_D::setLevel(Stage stage, int sampleRate)
{
    m_stage = stage;
    Trace::debug("TunetrailLogic_D::setLevel # A4: %.2fHz detector: %s", double(m_options.a4Frequency()),
        qUtf8Printable(hearkenTypeToString(m_options.hearkenType())));
    if (const auto& container = m_context->gameplayContainer())
        container->setStartTime(Widgetry::TimeStampTimeZone::getCurrentTimeStampTimeZone());

    const auto timing = m_context->timing();
    // Cloned because updateSynth moves the structure's current time, which would otherwise shift
    // for everybody using the context's timing. Without a timing an empty structure takes its
    // place, so the code below needs no null test.
    m_timing = timing ? timing->clone() : std::make_shared<Scorebase::SongTimeStructure>();
    const auto& melody = m_context->sequence();
    // Without a melody the notes are cleared, so that none from an earlier setLevel remain.
    if (melody)
        m_timedNotes.prepare(melody, m_timing, 0, m_context->instrument());
    else
        m_timedNotes = Scorebase::TimedNotes();

    m_fftDriver = std::make_shared<Signalry::FFTDriver>();
    if (!m_fftDriver->prepare(float(sampleRate), fftWindowSeconds))
        Trace::error("TunetrailLogic_D::setLevel # FFT driver refused the rate %d", sampleRate);

    // Type 0 gets the matcher from createMatchScoreToFFT. Types 1 and 2 share a fake that works
    // from the timed notes, with rotating errors switched on only for 2. Other types leave no
    // matcher.
    switch (m_options.hearkenType()) {
    case 0:
        m_matcher = createMatchScoreToFFT();
        break;
    case 1:
    case 2: {
        auto fake = std::make_shared<Hearken::MatchScoreToFFTFake>(m_timedNotes, fakePitchReportsPerSecond);
        fake->setRotateErrors(m_options.hearkenType() == 2);
        m_matcher = fake;
        break;
    }
    default:
        Trace::error(
            "TunetrailLogic_D::setLevel # Unknown matcher type %d: the game cannot listen", m_options.hearkenType());
        m_matcher.reset();
        break;
    }

    const Scorebase::TimeSignature signature = m_timing->firstTimeSignature();
    const double quartersPerMinute = m_timing->firstTempo().quartersPerMinute();
    const int firstBar = melody ? melody->firstBarWithNotes(true) : 0;
    // In 4/4 a firstBar of 5 gives 4 * 3 = 12 beats. Values of 2 or less, and a missing melody,
    // give 0 and not a negative count.
    const int beats = signature.beats() * std::max(firstBar - 2, 0);
    const GameOptions& live = m_context->options();
    const bool sustained = !(live.hasAccompaniment(GameOptions::AccompanimentDemo)
        || live.accompaniment() == GameOptions::AccompanimentMetronome);
    m_countdown = std::make_shared<PlayCountdown>(m_fifo, weak_from_this(), sustained);
    // The countdown follows the slowed or quickened tempo: 120 quarters per minute at speed 0.5
    // are counted at 60.
    m_countdown->prepare(float(sampleRate), signature.beats(), signature.beatValue(), beats,
        quartersPerMinute * double(live.speedFactor()), 4.0);
    // This object owns the countdown, so a shared pointer in its callback would keep both alive
    // for good.
    const std::weak_ptr<TunetrailLogic_D> weak = weak_from_this();
    m_countdown->setOnFinishedCallback([weak] {
        if (const auto logic = weak.lock())
            Trace::info(
                "TunetrailLogic_D::setLevel # Lambda # Countdown finished, click delay = %.2f ms, %d click delay "
                "samples",
                double(logic->clickDelaySeconds()) * 1000.0, logic->clickDelaySamples());
    });
    // Reserved ahead, so that adding callbacks up to this number does not allocate while the lock
    // is held. clear keeps the capacity.
    m_oneTimeCallbacks.reserve(callbackCapacity);
}

void TunetrailLogic_D::update(const float* block, int frames)
{
    // The audio thread must not wait. If another thread holds the lock, the callbacks stay in the
    // list for a later block. They run with the lock held and during the loop over the list, so a
    // callback must be short and must not add another.
    if (m_callbackMutex.tryLock()) {
        for (auto& callback : m_oneTimeCallbacks)
            callback(*this);
        m_oneTimeCallbacks.clear();
        m_callbackMutex.unlock();
    }
    if (!m_testInput.empty()) {
        const size_t size = m_testInput.size();
        size_t position = size_t(m_processedSamples);
        // Past the end, the last full block is used again: with 1000 samples and 64 frames,
        // position 960 goes back to 936, and so does each later one.
        if (position + size_t(frames) > size)
            position = size - std::min(size, size_t(frames));
        block = m_testInput.data() + position;
    }
    // Comes after the swap above, so the recording holds what the game really heard, test input
    // included.
    if (m_recording)
        (void)m_recording->writeFrames(block, frames);
    if (m_countdown && (m_countdown->m_length > 0.0))
        countDown(block, frames);
    // Read after countDown, which may just have set stage 1. Stage 0 is played too, so the logic
    // already gets blocks during the countdown.
    const Stage stage = m_stage.load(std::memory_order_relaxed);
    if (stage == 0 || stage == 1)
        play(block, frames);
    if (m_scoring)
        m_scoring->sendHeartbeat(frames);
    if (const auto& silencer = m_silencerDriver.silencer()) {
        if (const auto& history = silencer->rangeHistory())
            history->setDelay(currentClickDelaySeconds());
    }
    // Moved on only at the end, so the steps above see the position at which this block starts.
    m_processedSamples += frames;
    finishBlockStatistics();
}

// Copies figures from the detector and countdown into atomics, so other threads need not touch
// objects the audio thread is changing. Relaxed order is enough because each figure stands alone
// and guards no other data.
void TunetrailLogic_D::finishBlockStatistics()
{
    m_publishedClickDelaySeconds.store(currentClickDelaySeconds(), std::memory_order_relaxed);
    m_publishedClicksHeard.store(clickDelaySamples(), std::memory_order_relaxed);
    m_publishedCountdownSeconds.store(
        m_countdown ? std::max(m_countdown->m_length, 0.0) : 0.0, std::memory_order_relaxed);
}

void TunetrailLogic_D::addOneTimeCallback(const OneTimeCallback& callback)
{
    // Waits for the lock, unlike update, so it does not belong on the audio thread.
    Basalt::Guard guard(m_callbackMutex);
    m_oneTimeCallbacks.push_back(callback);
}

// Changes the stage without posting an event; countDown does the same step and also posts it.
void TunetrailLogic_D::moveToPlayStage()
{
    Trace::debug("TunetrailLogic_D::moveToPlayStage # At %.2fs", double(m_processedSamples) / m_sampleRate);
    m_stage = 1;
}

// The figures are read one by one, so they may come from two neighbouring blocks.
ClickDelayStatistics TunetrailLogic_D::clickStatistics() const
{
    ClickDelayStatistics statistics;
    statistics.clicksPlayed = m_clicksPlayed.load(std::memory_order_relaxed);
    statistics.clicksHeard = m_publishedClicksHeard.load(std::memory_order_relaxed);
    statistics.clickDelaySeconds = clickDelaySeconds();
    return statistics;
}

float TunetrailLogic_D::currentClickDelaySeconds() const
{
    return m_clickDetector ? float(double(m_clickDetector->filteredClickDelaySamples()) / m_sampleRate) : 0.0f;
}

// The number of delays measured so far, which is a count and not a length in samples.
int TunetrailLogic_D::clickDelaySamples() const
{
    return m_clickDetector ? m_clickDetector->measuredDelayCount() : 0;
}

// Clicks are ten times softer while the demo plays.
float TunetrailLogic_D::clickVolume() const
{
    return m_options.hasAccompaniment(GameOptions::AccompanimentDemo) ? 0.02f : 0.2f;
}

float TunetrailLogic_D::pointMultiplier() const
{
    float multiplier = m_pointMultiplier;
    if (m_context->pointReduction())
        multiplier *= 0.75f;
    const float speed = m_context->options().speedFactor();
    if (speed < 1.0f)
        multiplier *= powf(speed, 1.7f);
    return multiplier;
}

void TunetrailLogic_D::countDown(const float*, int frames)
{
    m_countdown->update(frames);
    // The stage test makes this happen once; otherwise later blocks would post the start again
    // while the countdown is still running. The event carries time 0.0, the start of the song.
    if (m_countdown->isTimeToPlay() && m_stage.load(std::memory_order_relaxed) < 1) {
        Trace::debug("TunetrailLogic_D::moveToPlayStage # At %.2fs", double(m_processedSamples) / m_sampleRate);
        m_stage = 1;
        m_fifo->addChange(m_fifo->make<GameStateStage>(0.0, 1));
    } else {
        m_silencerDriver.update(0.0);
    }
}

void TunetrailLogic_D::updateSynth(Scorebase::SongTime songTime)
{
    // Comes before the stage test, so the time is right even when nothing sounds. Both tracks read
    // their position from m_timing, so it has to be set before they update.
    m_timing->setTime(songTime);
    if (m_stage.load(std::memory_order_relaxed) < 1 || !m_synthesizer)
        return;
    if (m_demoTrack && m_options.hasAccompaniment(GameOptions::AccompanimentDemo))
        m_demoTrack->update(*m_timing, *m_synthesizer);
    if (m_accompanimentTrack && m_options.hasAccompaniment(GameOptions::AccompanimentPiano))
        m_accompanimentTrack->update(*m_timing, *m_synthesizer);
}

void TunetrailLogic_D::playClick(int beat)
{
    if (!m_clicksEnabled)
        return;
    // At least 1, because adding 0 in the loop below would never bring a negative beat up to 0.
    const int numerator = std::max(m_timing ? m_timing->firstTimeSignature().beats() : 4, 1);
    // Beats before the song count backwards: in 4/4, -1 becomes 3 and -4 becomes 0, so the
    // stressed click still falls on the first beat.
    while (beat < 0)
        beat += numerator;
    m_clicksPlayed.fetch_add(1);
    if (!m_clickInstrument.isEmpty()) {
        if (!m_synthesizer || !m_clickNoteOn)
            return;
        const int key = m_clickBaseKey + clickKeyOffsets[beat % 8];
        // Without the demo the first beat gets 0.8 * 0.2 * 0.15 = 0.024 and the others 0.015.
        const float velocity = (beat == 0 ? 0.8f : 0.5f) * clickVolume() * 0.15f;
        // One note-on refilled for every click: the synthesizer and its decorators copy what they keep.
        *m_clickNoteOn = Toneforge::NoteOn(clickChannel, key, velocity, 1.0f);
        m_synthesizer->control(m_clickNoteOn);
        return;
    }
    // The network is held weakly and may be gone by now; the click is then left out.
    const auto dsp = m_dsp.lock();
    const auto player = dsp ? dsp->samplePlayer() : nullptr;
    if (player) {
        Audioweave::ModuleSamplePlayer::NoteParameters note(
            GameDataPaths::audioClickPath(), (beat == 0 ? 0.7f : 0.45f) * 0.15f);
        (void)player->playSample(note);
    }
}

// The steps depend on their order: tracks and matcher stop first, the results are posted next, and
// the modules go last, when nothing here needs them any more.
void TunetrailLogic_D::gameFinished()
{
    Trace::debug("TunetrailLogic_D::gameFinished # Click delay = %.2f ms, %d click delay samples",
        m_clickDetector ? double(m_clickDetector->filteredClickDelaySamples()) / m_sampleRate * 1000.0 : 0.0,
        clickDelaySamples());
    if (m_synthesizer) {
        // The melody track never started in the game; the demo and accompaniment copies did.
        if (m_demoTrack && m_timing)
            m_demoTrack->stop(*m_timing, *m_synthesizer);
        if (m_accompanimentTrack && m_timing)
            m_accompanimentTrack->stop(*m_timing, *m_synthesizer);
        m_synthesizer->allNotesOff();
    }
    if (m_matcher)
        m_matcher->stop();
    Notes& rater = notes();
    // Posted before stage 2, so that whoever reads the fifo has the counts when the end arrives.
    m_fifo->addChange(
        m_fifo->make<GameStatePitchCounts>(m_songSeconds, rater.playerPitchTimes(), rater.totalRequiredPitchTimes()));
    m_stage = 2;
    m_fifo->addChange(m_fifo->make<GameStateStage>(m_songSeconds, 2));
    // With the demo playing along there is no applause, however many pitches were counted.
    if (GameStatePitchCounts::giveApplause(rater.playerPitchTimes(), rater.totalRequiredPitchTimes())
        && !m_options.hasAccompaniment(GameOptions::AccompanimentDemo)) {
        const auto dsp = m_dsp.lock();
        if (const auto player = dsp ? dsp->samplePlayer() : nullptr) {
            const QString path = GameDataPaths::audioApplausePath();
            // The file is played twice at once, channel 0 to target 0 and channel 1 to target 1,
            // which keeps it in stereo.
            Audioweave::ModuleSamplePlayer::NoteParameters left(path);
            left.setSampleChannel(0);
            left.setTargetChannel(0);
            Audioweave::ModuleSamplePlayer::NoteParameters right(path);
            right.setSampleChannel(1);
            right.setTargetChannel(1);
            (void)player->playSample(left);
            (void)player->playSample(right);
        }
    }
    // The file handler is told that the recording is complete. Dropping the pointer stops update
    // from writing to it in later blocks.
    if (m_recording) {
        m_audioFileHandler->done(m_recording);
        m_recording = nullptr;
    }
    removeSynthModule();
}

// Called both at the end of a game and from the destructor. The pointers are reset after markDone,
// so a second call finds no modules and marks none twice. The notes are silenced first, while the
// synthesizer's module is still in place.
void TunetrailLogic_D::removeSynthModule()
{
    if (m_synthesizer)
        m_synthesizer->allNotesOff();
    if (!m_synthModule && !m_compressorModule)
        return;
    if (m_synthModule) {
        Audioweave::DSPNetwork::markDone(m_synthModule);
        m_synthModule.reset();
    }
    if (m_compressorModule) {
        Audioweave::DSPNetwork::markDone(m_compressorModule);
        m_compressorModule.reset();
    }
}

void TunetrailLogic_D::dumpInfo(FILE* file) const
{
    if (m_context->song())
        m_context->song()->dumpInfo(file);
    else
        fprintf(file, "    TunetrailLogic_D::dumpInfo # No song\n");
}

} // namespace Tunetrail

#pragma once

#include <Audioweave/AudioFileHandler.h>
#include <Basalt/Mutex.h>
#include <Playfield/ClickDelayStatistics.h>
#include <Playfield/GameOptions.h>
#include <Playfield/PlayCountdown.h>
#include <Playfield/SilenceFrequencyBandsDriver.h>
#include <Playfield/Stage.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/TimedNotes.h>
#include <Toneforge/InstrumentDefinitionId.h>
#include <Tunetrail/tunetrail_export.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace Audioweave {
class DSPNetwork;
class ModuleCompressor;
} // namespace Audioweave
namespace Hearken {
class ClickDetector1;
class MatchScoreToFFTBase;
} // namespace Hearken
namespace Playfield {
class GameStateChangeFifo;
class GameplayContext;
} // namespace Playfield
namespace Scorebase {
class SequenceTrack;
class SongTimeStructure;
} // namespace Scorebase
namespace Signalry {
class FFTDriver;
}
namespace Toneforge {
class NoteOn;
class Synthesizer;
class SynthesizerAudioweaveModule;
} // namespace Toneforge

namespace Tunetrail {

class Notes;
class ScoringLogic;

// One melody game, run block by block in the audio callback: the count-in, the song clock, the
// clicks, demo and accompaniment on its synthesizer, the matcher's input, and the reports that the
// note rater and the points logic post to the framework's FIFO.
//
// Built, given its level and read on the GUI thread; prepared where the graph prepares its module;
// update() and all it calls on the audio thread. The GUI reads only the atomics published here.
// After preparation update() neither waits nor allocates. It holds the graph weakly: a module never
// owns the graph it runs in. Must be owned by a std::shared_ptr (callbacks hold weak references).
class TUNETRAIL_EXPORT TunetrailLogic_D : public Playfield::PlayCountdown::ClickPlayer,
                                          public std::enable_shared_from_this<TunetrailLogic_D>
{
public:
    using OneTimeCallback = std::function<void(TunetrailLogic_D&)>;
    // The most callbacks queued between two blocks; the list is reserved once.
    static constexpr size_t callbackCapacity = 64;
    static constexpr int minimumTestInputFrames = 44000;
    static constexpr int clickChannel = 200;
    static constexpr int demoChannel = 201;
    static constexpr int accompanimentChannel = 202;

    TunetrailLogic_D(
        std::shared_ptr<Playfield::GameStateChangeFifo> fifo, std::shared_ptr<Playfield::GameplayContext> context);
    ~TunetrailLogic_D() override;

    void playClick(int beat) override;
    virtual void play(const float* block, int frames) = 0;
    virtual Notes& notes() = 0;
    virtual std::shared_ptr<Hearken::MatchScoreToFFTBase> createMatchScoreToFFT() = 0;
    virtual void prepare(float sampleRate);

    void setLevel(Playfield::Stage stage, int sampleRate);
    void update(const float* block, int frames);
    // GUI thread: the callback runs once, in the next block that finds the list free, and is destroyed
    // there, on the audio thread: capture only plain values and pointers, nothing whose destruction
    // frees memory, and keep the capture small enough to be stored in place.
    void addOneTimeCallback(const OneTimeCallback& callback);
    void gameFinished();
    void moveToPlayStage();
    void disableClick() { m_clicksEnabled = false; }
    void removeSynthModule();
    void dumpInfo(FILE* file) const;

    // Read from any thread: what the last block published.
    float clickDelaySeconds() const { return m_publishedClickDelaySeconds.load(std::memory_order_relaxed); }
    Playfield::ClickDelayStatistics clickStatistics() const;
    Playfield::Stage stage() const { return m_stage.load(std::memory_order_relaxed); }
    float songDurationSeconds() const { return float(m_songDurationSeconds.load(std::memory_order_relaxed)); }
    // Seconds of count-in left; 0 once it handed over or when there is none.
    double countdownSecondsLeft() const { return m_publishedCountdownSeconds.load(std::memory_order_relaxed); }

    int clickDelaySamples() const;
    // The click detector's filtered delay now, in seconds; 0 without a detector. Audio thread.
    float currentClickDelaySeconds() const;
    float clickVolume() const;
    float pointMultiplier() const;
    void countDown(const float* block, int frames);
    void updateSynth(Scorebase::SongTime songTime);
    void createSynthAndModule();
    void prepareSilencer();

    const std::shared_ptr<Playfield::PlayCountdown>& playCountdown() const { return m_countdown; }
    const std::shared_ptr<Hearken::MatchScoreToFFTBase>& matchScoreToFFT() const { return m_matcher; }
    const std::shared_ptr<Toneforge::SynthesizerAudioweaveModule>& synthModule() const { return m_synthModule; }
    const std::shared_ptr<Toneforge::Synthesizer>& synthesizer() const { return m_synthesizer; }
    const std::shared_ptr<ScoringLogic>& scoring() const { return m_scoring; }
    const std::shared_ptr<Hearken::ClickDetector1>& clickDetector() const { return m_clickDetector; }
    const std::shared_ptr<Scorebase::SongTimeStructure>& timing() const { return m_timing; }
    const Scorebase::TimedNotes& timedNotes() const { return m_timedNotes; }
    const std::shared_ptr<Playfield::GameplayContext>& context() const { return m_context; }
    const Playfield::SilenceFrequencyBandsDriver& silencerDriver() const { return m_silencerDriver; }
    const std::vector<float>& testInput() const { return m_testInput; }
    bool isRecording() const { return m_recording != nullptr; }
    std::shared_ptr<Audioweave::DSPNetwork> dsp() const { return m_dsp.lock(); }
    // The perfect performance plays without a graph.
    void detachFromGraph() { m_dsp.reset(); }

    // The game's clock and counters; the clocks, the points logic and the tests work on them.
    std::atomic<Playfield::Stage> m_stage{0};
    double m_sampleRate = 44100.0;
    double m_songSeconds = 0.0;
    std::atomic<double> m_songDurationSeconds{0.0};
    double m_secondsSinceSongTimePost = 0.0;
    double m_elapsedSeconds = 0.0;
    double m_userMessageLeadSeconds = 2.5;
    bool m_userMessageSent = false;
    float m_pointMultiplier = 1.0f;
    std::atomic<int> m_clicksPlayed{0};
    int m_clicksStarted = 0;
    int m_clickLimit = 0;
    Playfield::GameOptions m_options;
    Scorebase::SongTime m_lastSongTime;
    int m_clickBaseKey = 69;
    bool m_clicksEnabled = true;
    bool m_firstClickPlayed = false;
    int m_processedSamples = 0;

    static const int clickKeyOffsets[8];

    // The title part of a recording's file name: letters, digits, '-' and '_' kept, any other
    // character '-', "untitled" when nothing is left.
    static QString recordingTitle(const QString& exerciseTitle);

    // Plays the score perfectly offline and stores the points in the context's container.
    static void runPerfectPerformance(std::shared_ptr<Playfield::GameplayContext> context, float pointMultiplier);

protected:
    void finishBlockStatistics();
    void prepareTracks();
    void prepareTestInput();
    void prepareRecording();
    void prepareClickCollector();

    std::shared_ptr<Playfield::GameStateChangeFifo> m_fifo;
    std::shared_ptr<Playfield::GameplayContext> m_context;
    std::shared_ptr<Playfield::PlayCountdown> m_countdown;
    std::shared_ptr<Signalry::FFTDriver> m_fftDriver;
    std::shared_ptr<Hearken::MatchScoreToFFTBase> m_matcher;
    std::shared_ptr<Hearken::ClickDetector1> m_clickDetector;
    std::shared_ptr<ScoringLogic> m_scoring;
    Playfield::SilenceFrequencyBandsDriver m_silencerDriver;
    // The logic's own copy of the song's time structure: lookups move its cursors, the GUI paints
    // with the context's.
    std::shared_ptr<Scorebase::SongTimeStructure> m_timing;
    std::shared_ptr<Scorebase::SequenceTrack> m_demoTrack;
    std::shared_ptr<Scorebase::SequenceTrack> m_accompanimentTrack;
    std::weak_ptr<Audioweave::DSPNetwork> m_dsp;
    Toneforge::InstrumentDefinitionId m_clickInstrument;
    std::shared_ptr<Audioweave::ModuleCompressor> m_compressorModule;
    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> m_synthModule;
    std::shared_ptr<Toneforge::Synthesizer> m_synthesizer;
    // The one click note-on, made in prepare and refilled for every click.
    std::shared_ptr<Toneforge::NoteOn> m_clickNoteOn;
    Scorebase::TimedNotes m_timedNotes;
    std::shared_ptr<Audioweave::AudioFileHandler> m_audioFileHandler;
    Audioweave::AudioFileHandler::Handle* m_recording = nullptr;
    std::vector<float> m_testInput;
    std::vector<OneTimeCallback> m_oneTimeCallbacks;
    Basalt::Mutex m_callbackMutex{false};

    std::atomic<float> m_publishedClickDelaySeconds{0.0f};
    std::atomic<int> m_publishedClicksHeard{0};
    std::atomic<double> m_publishedCountdownSeconds{0.0};
};

} // namespace Tunetrail

#pragma once

#include <Hearken/MatchScoreToFFTBase.h>

#include <Scorebase/TimedNotes.h>
#include <Voicebook/InstrumentId.h>

#include <memory>
#include <vector>

namespace Signalry {
struct FFTFrame;
}

namespace Hearken {

// The score matcher of the game. It listens to the frames of an FFT driver and, for every note
// due, weighs the spectrum at the note's overtones against the series an octave and a semitone off:
// a note sounds only when its odd overtones are there and no neighbouring series explains the
// spectrum better, so a note played an octave off is not taken for the note. A start is confirmed
// by a few frames in a row and timed from the rise of the input inside the frame; the frequency
// reported is the fundamental measured from the refined overtone peaks, never the score's.
//
// initialize() runs on the GUI thread and allocates; updateTime() and the driver's input (the audio
// thread) allocate nothing, take no lock and do no I/O.
class HEARKENMATCH_EXPORT MatchScoreToFFT : public MatchScoreToFFTBase
{
public:
    struct Settings
    {
        // Range and overtones of the player's instrument.
        Voicebook::InstrumentId instrument;
        // Frames in a row that confirm a start.
        int startFrames = 3;
        // Overtones a note is weighed by, the fundamental included.
        int overtoneCount = 3;
        // Frames in a row without the note that end it.
        int endFrames = 3;
        // Wait for the player: no note is missed, and the clock is held at the first due note.
        bool waitForPlayer = false;
        // Seconds after the begin in which a start is still heard.
        float lateSeconds = 0.5f;
        float a4Frequency = 440.0f;
        // Seconds before the begin from which sound counts; a note sounding then starts then.
        float earlySeconds = 0.2f;
        // The share of the best competing explanation (an octave or a semitone off) the note's own
        // overtones must reach.
        float competitorShare = 0.7f;
        // Pitch (or tremolo) reports per second while a note sounds.
        float pitchReportsPerSecond = 30.0f;
    };

    MatchScoreToFFT();
    ~MatchScoreToFFT() override;

    // Listens to the driver's frames from now on. False, with a trace, without a prepared driver.
    [[nodiscard]] bool initialize(std::shared_ptr<Signalry::FFTDriver> driver, const Scorebase::TimedNotes& notes,
        const Settings& settings);

    void updateTime(double songSeconds) override;
    double firstFilledTimeOfCurrentNotes() const override;
    int maxOverToneCount() const override;
    std::shared_ptr<Signalry::FFTDriver> fftDriver() const override { return m_driver; }
    const Settings& settings() const { return m_settings; }

private:
    class FrameListener;
    struct Note;
    struct Evidence;

    void frame(const Signalry::FFTFrame& frame);
    Evidence weigh(const Signalry::FFTFrame& frame, const Note& note) const;
    double sampleToSongSeconds(double sample) const;
    double onsetSeconds(const Signalry::FFTFrame& frame, float frequency) const;
    float phaseFundamental(const Signalry::FFTFrame& frame, float expected) const;
    float measureFundamental(const Signalry::FFTFrame& frame, float expected) const;
    void listenForStart(Note& note, const Signalry::FFTFrame& frame, double seconds);
    void follow(Note& note, const Signalry::FFTFrame& frame, double seconds);
    void announce(Note& note);
    void reportReading(Note& note, double seconds);

    std::shared_ptr<Signalry::FFTDriver> m_driver;
    std::unique_ptr<FrameListener> m_frameListener;
    Settings m_settings;
    std::vector<Note> m_notes;
    mutable std::vector<float> m_envelope;
    mutable std::vector<float> m_difference;
    size_t m_first = 0;
    double m_songSeconds = 0.0;
    // The clock: song time at a sample of the input, and song seconds per sample.
    double m_clockSeconds = 0.0;
    double m_clockSample = 0.0;
    double m_secondsPerSample = 0.0;
    bool m_clockStarted = false;
    int m_maxOvertones = 1;
    bool m_struckStrings = false;
};

} // namespace Hearken

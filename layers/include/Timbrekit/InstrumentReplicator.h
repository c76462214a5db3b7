#pragma once

#include <Timbrekit/OvertoneDynamics.h>
#include <Timbrekit/timbrekit_export.h>

#include <Signalry/Spectrogram.h>
#include <Toneforge/NoteNumber.h>
#include <Toneforge/Volume.h>
#include <Voicebook/InstrumentId.h>

#include <QString>

#include <memory>
#include <vector>

namespace Scorebase {
class SequenceTrack;
class SongTimeStructure;
} // namespace Scorebase

namespace Toneforge {
class SoundDefinition;
}

namespace Timbrekit {

// Builds a synthesizer instrument from recordings of a real instrument: every note of the recording
// is analysed into overtone curves on the background pool, the curves fill an overtone dynamics
// table by note number and level, the gaps are filled, and the result is a sound definition of a
// harmonic series (all amplitudes 1) followed by the overtone dynamics layer. For tools; nothing in
// the game calls it. Failures are traced and give an empty pointer; nothing throws.
class TIMBREKIT_EXPORT InstrumentReplicator
{
public:
    struct Settings
    {
        // Overtones measured per note, 1 to 10000.
        int overtoneCount = 15;
        // Notes whose loudness is averaged by unifyNoteVolumes; 0 leaves the loudness as recorded.
        int unifyRadius = 0;
        // Continue every overtone's measured decay over four long keypoints.
        bool decayExtrapolation = false;
        // Seconds of each note the loudness unification measures; a positive number.
        float energySeconds = 0.5f;
    };

    struct StringSettings : Settings
    {
        Voicebook::InstrumentId instrumentId;
        // Maps the detected frequencies to note numbers.
        float a4Frequency = 440.0f;
    };

    // Analyses the recording of one note, with silent margins around it, into one record: the
    // amplitude of every overtone at keypoints along the note, from a spectrogram whose window
    // holds ten periods of the note (at least 30 ms). One object per job; nothing shares it while
    // it works.
    class TIMBREKIT_EXPORT NoteReplicator
    {
    public:
        // The spectrogram's shape for a note: FFT size, hop, the fundamental's bin and the width
        // within which each overtone's peak is looked for.
        struct Geometry
        {
            int fftSize = 0;
            int hop = 0;
            float fundamentalBin = 0.0f;
            int peakWidth = 0;
        };
        // At A4 = 440 Hz, whatever tuning the recording used.
        static Geometry geometry(Toneforge::NoteNumber note, float sampleRate);

        NoteReplicator();

        void setSettings(const Settings& settings) { m_settings = settings; }
        // The note with leading and trailing samples of silence.
        void setSamples(std::vector<float> samples, int leadingMargin, int trailingMargin);
        void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }
        void setNoteNumber(Toneforge::NoteNumber note) { m_noteNumber = note; }
        void setVolume(Toneforge::Volume volume) { m_volume = volume; }

        Toneforge::NoteNumber noteNumber() const { return m_noteNumber; }
        Toneforge::Volume volume() const { return m_volume; }
        const OvertoneDynamics::NoteAmplitudes& amplitudes() const { return m_amplitudes; }
        // Empties the record: a job that failed half-way leaves nothing to copy.
        void clearAmplitudes();

        // Fills the record; false, traced, when the note is shorter than two hops or cannot be
        // analysed. The first 0.1 s is sampled at every frame, later keypoints ever sparser.
        [[nodiscard]] bool replicateOvertones();
        // Appends four keypoints of 0.5, 1, 2 and 4 s that continue each overtone's mean decay since
        // its maximum; false when some overtone has no maximum before the last keypoint.
        [[nodiscard]] bool extrapolateDecays();

    private:
        void measureOvertones(unsigned keypoint, int frame, const Geometry& shape);

        Settings m_settings;
        OvertoneDynamics::NoteAmplitudes m_amplitudes;
        int m_leadingMargin = 0;
        int m_trailingMargin = 0;
        float m_sampleRate = 44100.0f;
        Toneforge::NoteNumber m_noteNumber = Toneforge::NoteNumber(69);
        Toneforge::Volume m_volume = Toneforge::VolumeMf;
        std::vector<float> m_samples;
        Signalry::Spectrogram m_spectrogram;
    };

    // The track's note events say where each note lies in the mono audio; the structure converts
    // their times to seconds.
    [[nodiscard]] std::shared_ptr<Toneforge::SoundDefinition> createInstrumentFromAudio(const std::vector<float>& audio,
        float sampleRate, std::shared_ptr<Scorebase::SequenceTrack> track, Scorebase::SongTimeStructure& structure,
        const Settings& settings);
    // The same for the audio of a file, read as mono at its own rate.
    [[nodiscard]] std::shared_ptr<Toneforge::SoundDefinition> createInstrumentFromAudioFile(const QString& fileName,
        std::shared_ptr<Scorebase::SequenceTrack> track, Scorebase::SongTimeStructure& structure,
        const Settings& settings);
    // One recording per level: the pattern's place marker (%1) becomes "ppp" to "fff"; levels
    // without a readable file are skipped. The notes played are found by pitch detection.
    [[nodiscard]] std::shared_ptr<Toneforge::SoundDefinition> createStringInstrumentFromAudioFiles(
        const QString& fileNamePattern, const StringSettings& settings);

    // INSTRUMENT_SAMPLES, else $HOME/instrument-samples/; traced once when it does not exist.
    static QString instrumentSourceSamplesDirname();
};

} // namespace Timbrekit

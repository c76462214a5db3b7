#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/NoteNumber.h>
#include <Toneforge/Volume.h>

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace Timbrekit {

// Gives every overtone of a voice an amplitude curve recorded from a real instrument. The definition
// holds, for each of the 128 note numbers and each of the eight dynamic levels, a list of keypoints
// with durations and every overtone's amplitude at every keypoint. While a note plays the layer
// walks the keypoints of its note number at the two levels next to its velocity, interpolating in
// time and between the levels, and sets (does not scale) the overtones' amplitudes. A note-off fades
// out over 0.05 seconds and then ends the voice.
//
// It follows a layer that sets the overtones' count, frequencies and kinds; layers that scale
// amplitudes act only when they come after it. It takes no lock: its callbacks run under the
// sound's hold of the shared mutex.
class TIMBREKIT_EXPORT OvertoneDynamics : public Toneforge::Layer
{
public:
    class PitchAmplitudes;
    class Definition;

    // The recording of one note number at one level: a matrix of amplitudes, one row per overtone
    // and one column per keypoint, and the seconds from each keypoint to the next.
    class TIMBREKIT_EXPORT NoteAmplitudes
    {
    public:
        // What a stored record may hold.
        static constexpr quint32 maxKeypoints = 100000;
        static constexpr quint32 maxOvertones = 10000;

        NoteAmplitudes();

        size_t keypointCount() const { return m_keypointCount; }
        size_t overtoneCount() const { return m_overtoneCount; }
        bool isEmpty() const { return m_keypointCount * m_overtoneCount == 0; }
        bool isDefined() const { return !isEmpty(); }

        // -1 until set: the level 0 (ppp) to 7 (fff) the record belongs to.
        int volume() const { return m_volume; }
        void setVolume(int volume) { m_volume = volume; }

        // The indices are not checked: callers stay inside the matrix.
        float amplitude(unsigned keypoint, unsigned overtone) const
        {
            return m_amplitudes[size_t(overtone) * m_keypointCount + keypoint];
        }
        void setAmplitude(unsigned keypoint, unsigned overtone, float amplitude)
        {
            m_amplitudes[size_t(overtone) * m_keypointCount + keypoint] = amplitude;
        }

        const std::vector<float>& keypointDurations() const { return m_keypointDurations; }
        // A keypoint outside the record is traced as an error and changes nothing.
        void setKeypointDuration(int keypoint, float seconds);

        // Cells and durations that the new shape still has keep their values; the others are 0.
        void resize(unsigned keypoints, unsigned overtones);

        // The seconds from keypoint 0 to keypoint (0 for keypoint 0 or below, the whole duration for
        // one past the end or beyond).
        float cumulativeSecondsToKeyPoint(int keypoint) const;
        float durationSeconds() const;
        // The largest amplitude, and 0 when none is positive.
        float maxAmplitude() const;
        // The first keypoint with the overtone's largest positive amplitude; -1 when it has none.
        int overtoneMaximumAmplitudeKeypoint(unsigned overtone) const;

        // Building operations, for the replicator's passes over a definition.
        void scaleAmplitudes(float factor);
        // amplitude += factor * other's amplitude, cell by cell. Records of different shapes are a
        // fatal trace and leave this one as it was.
        void addAmplitudes(const NoteAmplitudes& other, float factor);
        // Becomes weightA * a + weightB * b on a's keypoints and durations, keeping its own volume.
        // A b of another shape is first resampled onto a's keypoints (by the time since the first
        // keypoint, linear per overtone, b's last keypoint held; overtones b lacks count as 0), so
        // records analysed with different windows or lengths still combine. a or b may be this.
        void interpolate(const NoteAmplitudes& a, float weightA, const NoteAmplitudes& b, float weightB);
        // The time-weighted sum of all overtones' amplitudes (not squared) over the first seconds.
        float calculateTotalEnergy(float seconds) const;

        void debugDumpToTerminal() const;
        // Nothing to check: the matrix and the durations always fit the counts.
        void validateAndAssertOnFailure() const { }

    private:
        friend class OvertoneDynamics;
        friend class PitchAmplitudes;

        bool hasSameShape(const NoteAmplitudes& other) const
        {
            return m_keypointCount == other.m_keypointCount && m_overtoneCount == other.m_overtoneCount;
        }
        // This record's amplitudes at the keypoint times of shape, with shape's counts and durations.
        NoteAmplitudes resampledOnto(const NoteAmplitudes& shape) const;
        // The amplitude of the overtone at seconds after keypoint 0, on the line between keypoints.
        float amplitudeAtSeconds(unsigned overtone, float seconds) const;

        // How long a keypoint lasts in frames: at least 1.
        int samplesInPhase(unsigned keypoint, float sampleRate) const;
        // Adds frames and passes into the next keypoint at most once; the last one is never left.
        void advancePhase(unsigned& keypoint, int& frames, int framesToAdd, float sampleRate) const;
        // The overtone's amplitude that many frames into the keypoint, on the line to the next one.
        float overToneAmplitude(unsigned overtone, unsigned keypoint, float frames, float sampleRate) const;

        [[nodiscard]] bool read(Wirepack::ReadStream& stream, int version);
        void write(Wirepack::WriteStream& stream) const;

        int m_volume = -1;
        size_t m_overtoneCount = 0;
        size_t m_keypointCount = 0;
        std::vector<float> m_amplitudes;
        std::vector<float> m_keypointDurations;
    };

    // The eight levels of one note number, ppp to fff.
    class TIMBREKIT_EXPORT PitchAmplitudes
    {
    public:
        static constexpr unsigned volumeCount = 8;

        // Each record's volume is its level.
        PitchAmplitudes();

        // Levels above fff (and negative ones, taken unsigned) give the fff record.
        const NoteAmplitudes& amplitudesByVolume(Toneforge::Volume volume) const
        {
            return amplitudesByVolume(unsigned(volume));
        }
        NoteAmplitudes& amplitudesByVolume(Toneforge::Volume volume) { return amplitudesByVolume(unsigned(volume)); }
        const NoteAmplitudes& amplitudesByVolume(unsigned volume) const;
        NoteAmplitudes& amplitudesByVolume(unsigned volume);

        bool isEmpty() const;
        void validateAndAssertOnFailure() const { }

    private:
        friend class Definition;

        [[nodiscard]] bool read(Wirepack::ReadStream& stream, int version);
        void write(Wirepack::WriteStream& stream) const;

        std::array<NoteAmplitudes, volumeCount> m_volumes;
    };

    // The recordings of all note numbers. Its payload is a version and 1024 records, note 0 ppp to
    // note 127 fff.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        static constexpr int noteNumberCount = 128;
        static constexpr qint32 payloadVersion = 1;

        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // A note number outside 0 to 127 is traced as an error and held to the nearest end.
        const PitchAmplitudes& amplitudesByPitch(Toneforge::NoteNumber note) const;
        PitchAmplitudes& amplitudesByPitch(Toneforge::NoteNumber note);

        // Building passes, run in this order by the replicator on a definition no sound plays yet.
        // Makes each recorded note as loud as the mean of the notes within radius of it (empty ones
        // count as silent), measured over the first seconds; a negative radius acts as 0.
        void unifyNoteVolumes(int radius, float seconds);
        // Fills each empty note between two recorded ones at its level with half of each neighbour;
        // returns the number of records filled.
        int interpolateMissingNoteNumbers();
        // Fills each level without any recorded note from the levels around it: between two levels
        // by distance, below the softest by 0.8 per level, above the loudest by 1.25 per level.
        void interpolateMissingVolumes();

        // One line per note number telling which levels hold a recording.
        void statusDumpToTerminal() const;
        void validateAndAssertOnFailure() const { }

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        // A failed read leaves every record as it was.
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        void unifyNotesForVolume(Toneforge::Volume volume, int radius, float seconds);
        bool hasNoteDefitionsForVolume(Toneforge::Volume volume) const;
        void interpolateVolume(int volume);
        // Returns the number of notes copied or interpolated.
        int copyAmplitudesToVolume(int destination, int source, float factor);
        int interpolateAmplitudes(int destination, int below, int above);

        // Fixed at 128 entries: the layers keep pointers to them while notes play.
        std::vector<PitchAmplitudes> m_pitches;
    };

    OvertoneDynamics();
    OvertoneDynamics(const OvertoneDynamics& other);
    OvertoneDynamics& operator=(const OvertoneDynamics& other);
    ~OvertoneDynamics() override;

    void setDefinition(std::shared_ptr<Definition> definition);

    void prepareForOperation(Toneforge::Voice& voice, const Toneforge::Context& context) override;
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void noteOff(Toneforge::Voice& voice, const Toneforge::NoteOff& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

private:
    // Ends the voice without a sound; the layer plays nothing until the next note.
    void refuseNote(Toneforge::Voice& voice);

    static constexpr float releaseSeconds = 0.05f;

    std::shared_ptr<Definition> m_definition;
    const PitchAmplitudes* m_pitch = nullptr; // of the note playing; null when none does
    unsigned m_lowerKeypoint = 0;
    int m_lowerSamples = 0; // spent in the lower level's keypoint
    unsigned m_upperKeypoint = 0;
    int m_upperSamples = 0;
    int m_noteNumber = 0;
    int m_lowerVolume = 0;
    float m_fraction = 0.0f; // towards the upper level
    bool m_releasing = false;
    float m_releaseTime = releaseSeconds;
    float m_releaseTimeLeft = 0.0f;
};

} // namespace Timbrekit

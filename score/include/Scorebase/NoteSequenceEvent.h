#pragma once

#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>
#include <Toneforge/Expression.h>
#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/NoteNumber.h>

#include <QChar>

#include <memory>
#include <vector>

namespace Voicebook {
class InstrumentId;
}

namespace Scorebase {

// A sounding note: its key, velocity, channel, notation and playing expression. While a track plays
// it, the note sends a note-on at its begin and a note-off at its articulated end (or when the track
// finishes it); a tie holds the sound over into the next note.
class SCOREBASE_EXPORT NoteSequenceEvent : public SequenceTrack::Event
{
public:
    NoteSequenceEvent();
    // The velocity is kept as given; setVelocity limits it.
    NoteSequenceEvent(
        int channel, Toneforge::NoteNumber noteNumber, float velocity, const NoteVisual& visual, QChar step);
    NoteSequenceEvent(const NoteSequenceEvent& other) = default;
    NoteSequenceEvent& operator=(const NoteSequenceEvent& other) = default;
    ~NoteSequenceEvent() override;

    void start(SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer) override;
    void update(SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer) override;
    void finish(SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer) override;

    NoteSequenceEvent* asNoteEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    const NoteVisual* noteVisual() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    int staff() const override;
    void setStaff(int staff) override;

    // The synthesizer instrument the score chose for this note; empty when none.
    const Toneforge::InstrumentDefinitionId& instrumentDefinitionId() const { return m_instrumentDefinitionId; }
    void setInstrumentDefinitionId(const Toneforge::InstrumentDefinitionId& id) { m_instrumentDefinitionId = id; }
    // 0 plays on the track's channel.
    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }
    Toneforge::NoteNumber noteNumber() const { return m_noteNumber; }
    int noteNumberInt() const { return m_noteNumber; }
    // The key as written, where the note is drawn: a transposing part sounds elsewhere.
    int writtenNoteNumberInt() const { return m_noteNumber - m_visual.soundingOffset; }
    void setNoteNumber(Toneforge::NoteNumber noteNumber) { m_noteNumber = noteNumber; }
    float velocity() const { return m_velocity; }
    // Kept inside 0..1.
    void setVelocity(float velocity);
    float frequencyOffsetMultiplier() const { return m_frequencyOffsetMultiplier; }
    void setFrequencyOffsetMultiplier(float multiplier) { m_frequencyOffsetMultiplier = multiplier; }
    NoteVisual& visual() { return m_visual; }
    const NoteVisual& visual() const { return m_visual; }
    Toneforge::Expression& expression() { return m_expression; }
    const Toneforge::Expression& expression() const { return m_expression; }
    QChar step() const { return m_step; }
    bool isPlaying() const { return m_playing; }

    // False for the second note of a two-note tremolo, which is drawn but not played.
    bool isPlayableNote() const;
    // Without any range check.
    void transpose(int semitones);
    // The written note's frequency for the A4; the multiplier is not applied.
    float pitch(float a4) const;

    // The key that sounds: the written one, or for a note on a named string the open string or its
    // harmonic on that instrument.
    Toneforge::NoteNumber playNoteNumber(const Voicebook::InstrumentId& instrument) const;
    // The same for the instrument of the track's part.
    Toneforge::NoteNumber playNoteNumber(const SequenceTrack& track) const;
    // The open string or its natural harmonic; 0, with a trace, when the note names neither or the
    // instrument is not a violin, viola or cello.
    Toneforge::NoteNumber harmonicsNoteNumber(const Voicebook::InstrumentId& instrument) const;
    // The open string of the instrument; string 0 and strings above 4 give the fourth string.
    static Toneforge::NoteNumber stringNoteNumber(
        const Voicebook::InstrumentId& instrument, Toneforge::Expression::String string);

    // Edits that reach the kept document through the note's document nodes.
    void addFingering(int finger, NoteVisual::InfoPlacement placement);
    void removeFingerings();
    void removeTrillMark();
    void removeWavyLine();

    // The notes of the track that begin in the bar of the time within the tolerance of its sixteenth,
    // optionally sorted by note number.
    static std::vector<std::shared_ptr<NoteSequenceEvent>> notesAt(
        SequenceTrack& track, bool sortByNoteNumber, SongTime time, float tolerance);

private:
    int activeChannel(const SequenceTrack& track) const;
    float soundingDuration() const;

    Toneforge::InstrumentDefinitionId m_instrumentDefinitionId;
    int m_channel = 0;
    Toneforge::NoteNumber m_noteNumber = Toneforge::NoteNumber(45);
    float m_frequencyOffsetMultiplier = 1.0f;
    float m_velocity = 0.5f;
    NoteVisual m_visual;
    Toneforge::Expression m_expression;
    QChar m_step;
    bool m_playing = false;
    SongTime m_endTime;
};

} // namespace Scorebase

#pragma once

#include <Playfield/silencefrequencybandsdriver_export.h>

#include <Timbrekit/SilenceFrequencyBands.h>
#include <Voicebook/InstrumentId.h>

#include <memory>
#include <vector>

namespace Scorebase {
class SequenceTrack;
class SongTimeStructure;
} // namespace Scorebase

namespace Playfield {

// Keeps the stop bands of the synthesizer's silencer on the notes the player is due to play, so that
// the accompaniment leaves the player's fundamentals and overtones free for the listening. Each
// update touches the bands of the notes due at the song time (by note index), adds the bands of a
// note that has just come due, ages all bands one step and removes those idle too long.
//
// Set up on the GUI thread (or the graph's preparing thread) in this order: setScore, setInstrument,
// m_maxOverToneCount, setSilencer, which builds every band in advance. update then runs on the audio
// thread and allocates nothing of its own; only the silencer's first copy of a new note's bands does.
class SILENCEFREQUENCYBANDSDRIVER_EXPORT SilenceFrequencyBandsDriver
{
public:
    // Seconds before a note's start and after its end during which its bands stay on.
    static constexpr double leadSeconds = 0.1;
    static constexpr double tailSeconds = 0.1;
    // The core of a band reaches a quarter tone either side of the overtone.
    static constexpr float bandWidthRatio = 1.0293022f;
    // Overtones above this are of no use to the listening.
    static constexpr float highestFrequency = 16000.0f;

    void setScore(
        std::shared_ptr<Scorebase::SequenceTrack> track, std::shared_ptr<Scorebase::SongTimeStructure> timing);
    void setInstrument(const Voicebook::InstrumentId& instrument, float a4Frequency);
    void setSilencer(std::shared_ptr<Timbrekit::SilenceFrequencyBands::Definition> silencer);
    const std::shared_ptr<Timbrekit::SilenceFrequencyBands::Definition>& silencer() const { return m_silencer; }

    // Audio thread: the song has reached the time (seconds of score time).
    void update(double songSeconds);

    size_t noteCount() const { return m_notes.size(); }

    // Overtones per note that get a band (the fundamental counts as the first).
    int m_maxOverToneCount = 8;

private:
    struct Note
    {
        double begin;
        double end;
        int index;
        float frequency;
        std::vector<Timbrekit::SilenceFrequencyBands::StopBand> bands;
    };

    void buildNotes();

    std::shared_ptr<Scorebase::SequenceTrack> m_track;
    std::shared_ptr<Scorebase::SongTimeStructure> m_timing;
    Voicebook::InstrumentId m_instrument;
    float m_a4Frequency = 440.0f;
    std::shared_ptr<Timbrekit::SilenceFrequencyBands::Definition> m_silencer;
    std::vector<Note> m_notes;
    size_t m_firstDue = 0;
    double m_lastSeconds = -1.0;
};

} // namespace Playfield

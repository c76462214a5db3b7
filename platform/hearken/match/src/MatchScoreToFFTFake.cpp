/*
 * Reports the notes of a score as if a player had performed them, without any audio: either
 * perfectly or with errors that rotate by note index. The constructor turns the score into a list
 * of notes with their own progress marks, and each updateTime moves these forward and reports what
 * has come due. Song time should grow from call to call, since a finished note is not taken up
 * again.
 */
#include <Hearken/MatchScoreToFFTFake.h>

#include <Toneforge/NoteOn.h>

#include <algorithm>
#include <cmath>

namespace Hearken {

namespace {

// Half a quarter tone as a frequency ratio.
const float sharpRatio = std::pow(2.0f, 1.0f / 48.0f);
constexpr float tremoloRepetitionsPerSecond = 8.0f;

} // namespace

// A rate below one per second, zero included, is raised to one, so the division is defined and the
// period is at most a second.
MatchScoreToFFTFake::MatchScoreToFFTFake(const Scorebase::TimedNotes& notes, float pitchReportsPerSecond)
    : m_reportSeconds(1.0f / std::max(1.0f, pitchReportsPerSecond))
{
    m_notes.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        const Scorebase::TimedNotes::Note& n = notes.note(i);
        Note note;
        note.begin = n.beginSeconds;
        note.end = std::max(n.endSeconds, n.beginSeconds);
        note.frequency = Toneforge::NoteOn::keyToFrequencyI(n.event.playNoteNumber(notes.instrument()), 440.0f);
        note.tremolo = n.isTremolo();
        m_notes.push_back(note);
    }
}

MatchScoreToFFTFake::Error MatchScoreToFFTFake::errorOf(size_t index) const
{
    if (!m_rotateErrors)
        return Error::none;
    // By index: 0 as written, 1 late, 2 sharp, 3 missed, and 4 starts over. The order of the
    // enumerators therefore decides which note gets which error.
    return Error(index % 4);
}

void MatchScoreToFFTFake::updateTime(double songSeconds)
{
    if (isStopped())
        return;
    while (m_first < m_notes.size() && m_notes[m_first].done)
        ++m_first;
    // Stops at the first note not yet begun, which relies on the notes being sorted by start.
    // Finished notes behind an unfinished one are still visited; update returns at once for them.
    for (size_t i = m_first; i < m_notes.size() && m_notes[i].begin <= songSeconds; ++i)
        update(i, songSeconds);
}

void MatchScoreToFFTFake::update(size_t index, double songSeconds)
{
    Note& note = m_notes[index];
    if (note.done)
        return;
    const Error error = errorOf(index);
    const int i = int(index);
    if (error == Error::missed) {
        if (songSeconds >= note.begin + missedAfterSeconds) {
            note.done = true;
            reportMissedNote(i);
        }
        return;
    }
    const float offset = error == Error::late ? lateSeconds : 0.0f;
    const float played = error == Error::sharp ? note.frequency * sharpRatio : note.frequency;
    if (!note.started) {
        if (songSeconds < note.begin + offset)
            return;
        note.started = true;
        // Readings count from the start as played, so a late note gets fewer, and one that ends
        // before its late start gets none.
        note.lastReport = note.begin + offset;
        reportNoteOn(i, offset, played, note.frequency, false);
    }
    // Readings every report period while the note sounds, each weighed by the seconds it covers.
    const double until = std::min(songSeconds, note.end);
    // A long gap between calls yields several readings at once. With a period of 0.1 s and 0.25 s
    // gone by, two are reported and 0.05 s is left for the next call; what is left at the note's
    // end is dropped.
    while (until - note.lastReport >= m_reportSeconds) {
        note.lastReport += m_reportSeconds;
        if (note.tremolo)
            reportTremolo(i, played, note.frequency, tremoloRepetitionsPerSecond);
        else
            reportPitch(i, played, note.frequency, m_reportSeconds);
    }
    if (songSeconds >= note.end)
        note.done = true;
}

} // namespace Hearken

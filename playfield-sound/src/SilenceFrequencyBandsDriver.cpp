/*
 * Turns a score into a list of notes sorted by start, each with its stop bands ready made, and
 * then plays that list into the silencer as the song advances. The setters for score and
 * instrument merely store their values; setSilencer does the building, so a later change takes
 * effect with the next setSilencer. update keeps a position in the list between calls and moves it
 * forward with the song time.
 */
#include <Playfield/SilenceFrequencyBandsDriver.h>

#include <Basalt/Trace.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimedNotes.h>

#include <algorithm>
#include <cmath>

using Basalt::Trace;
using StopBand = Timbrekit::SilenceFrequencyBands::StopBand;

namespace Playfield {

void SilenceFrequencyBandsDriver::setScore(
    std::shared_ptr<Scorebase::SequenceTrack> track, std::shared_ptr<Scorebase::SongTimeStructure> timing)
{
    m_track = std::move(track);
    m_timing = std::move(timing);
}

void SilenceFrequencyBandsDriver::setInstrument(const Voicebook::InstrumentId& instrument, float a4Frequency)
{
    m_instrument = instrument;
    // Zero, negative, infinite and NaN tunings all fall back to 440; NaN fails the first
    // comparison.
    m_a4Frequency = a4Frequency > 0.0f && std::isfinite(a4Frequency) ? a4Frequency : 440.0f;
}

void SilenceFrequencyBandsDriver::setSilencer(std::shared_ptr<Timbrekit::SilenceFrequencyBands::Definition> silencer)
{
    m_silencer = std::move(silencer);
    buildNotes();
}

void SilenceFrequencyBandsDriver::buildNotes()
{
    // The old notes and the position go before the early return, so a missing score leaves an
    // empty list and not a stale one.
    m_notes.clear();
    m_firstDue = 0;
    m_lastSeconds = -1.0;
    if (!m_track || !m_timing)
        return;
    Scorebase::TimedNotes timed;
    timed.prepare(m_track, m_timing, 0, m_instrument);
    const int overtones = std::max(m_maxOverToneCount, 1);
    m_notes.reserve(timed.size());
    for (size_t i = 0; i < timed.size(); ++i) {
        const auto& note = timed.note(i);
        const int key = int(note.event.playNoteNumber(timed.instrument()));
        const float frequency = m_a4Frequency * std::pow(2.0f, float(key - 69) / 12.0f);
        Note entry{note.beginSeconds, note.endSeconds, int(i), frequency, {}};
        // Key 108 at a tuning of 440 sounds at about 4186 Hz: its third multiple, 12558, still
        // gets a band, the fourth, 16744, is over the limit and ends the loop.
        for (int k = 1; k <= overtones && frequency * float(k) <= highestFrequency; ++k) {
            StopBand band;
            band.createAroundFrequency(frequency * float(k), bandWidthRatio);
            // The index is the note's place in the timed notes, before the sort below, so it stays
            // valid when the entries move.
            band.addNoteIndex(int(i));
            entry.bands.push_back(std::move(band));
        }
        m_notes.push_back(std::move(entry));
    }
    // update stops at the first note that is not yet due, which is right only if the notes are in
    // order of their start.
    std::stable_sort(m_notes.begin(), m_notes.end(), [](const Note& a, const Note& b) { return a.begin < b.begin; });
    Trace::debug(
        "SilenceFrequencyBandsDriver::buildNotes # %d notes, up to %d bands each", int(m_notes.size()), overtones);
}

void SilenceFrequencyBandsDriver::update(double songSeconds)
{
    if (!m_silencer || m_notes.empty())
        return;
    if (songSeconds < m_lastSeconds)
        m_firstDue = 0; // the song went back (a new start): look from the first note again
    m_lastSeconds = songSeconds;
    // This skips just the leading run of finished notes. With one note from 0 to 4 s and another
    // from 0 to 1 s, the position stays on the first at 2 s, and the loop below has to pass over
    // the second.
    while (m_firstDue < m_notes.size() && m_notes[m_firstDue].end + tailSeconds < songSeconds)
        ++m_firstDue;
    for (size_t i = m_firstDue; i < m_notes.size() && m_notes[i].begin - leadSeconds <= songSeconds; ++i) {
        const Note& note = m_notes[i];
        if (note.end + tailSeconds < songSeconds)
            continue;
        // Bands already in the silencer are refreshed by the touch; only a note without bands
        // there goes on to have them added.
        if (m_silencer->touchBandsByNoteIndex(note.index))
            continue;
        for (const StopBand& band : note.bands)
            (void)m_silencer->addStopBand(band); // a refused band is the silencer's warning; the others still count
    }
    // Ageing comes after the touching, so bands of due notes start from fresh in each update while
    // the others grow older.
    m_silencer->timeStep();
    m_silencer->removeIdleBands(m_silencer->timeout() + 1);
    // The listening looks up what was silenced when the sound it hears was played.
    m_silencer->pushStatusToRangeHistory(songSeconds);
}

} // namespace Playfield

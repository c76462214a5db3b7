/*
 * Builds timings, tracks and events in memory so that a spacing test can state its song in a few
 * lines. A test makes a track, fills it through addNote or addEvent, and hands it with a timing to
 * SequenceSpacing. The adders return the pointer they put into the track, so a test can later ask
 * the layout about that same event.
 */
#pragma once

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/SongTimeStructure.h>

#include <memory>

// Small songs built in code for the timed-note and layout tests.
namespace LayoutFixtures {

using namespace Scorebase;

inline std::shared_ptr<SongTimeStructure> makeTiming(
    int bars, float quartersPerMinute = 60.0f, int beats = 4, int beatType = 4)
{
    auto timing = std::make_shared<SongTimeStructure>();
    timing->addTempo(SongTimeStructure::SectionTempo(SongTime(0, 0.0f), quartersPerMinute));
    timing->createFixedTimeSignature(bars, beats, beatType);
    return timing;
}

inline std::shared_ptr<SequenceTrack> makeTrack(int staffCount = 1, Clef clef = ClefTreble)
{
    auto track = std::make_shared<SequenceTrack>();
    // A track built without these clefs, as one collision test does, gets no flipped chord notes.
    for (int staff = 0; staff < staffCount; ++staff)
        track->metaData().addClef(staff, SongTime(0, 0.0f), clef, 2);
    return track;
}

inline NoteVisual visualOn(int staff, NoteVisual::Stem stem = NoteVisual::StemUp, int take = 0)
{
    NoteVisual visual;
    visual.staff = staff;
    visual.stem = stem;
    visual.take = take;
    // Stays a quarter head whatever duration the note gets, so a note of 16 sixteenths has the
    // same extents.
    visual.shape = NoteVisual::ShapeQuarter;
    return visual;
}

// Adds the note to the track, which gives it its id.
inline std::shared_ptr<NoteSequenceEvent> addNote(SequenceTrack& track, SongTime begin, float durationSixteenths,
    int noteNumber, const NoteVisual& visual = visualOn(0))
{
    auto note = std::make_shared<NoteSequenceEvent>(0, Toneforge::NoteNumber(noteNumber), 0.5f, visual, QChar());
    note->setBeginTime(begin);
    note->setDurationSixteenths(durationSixteenths);
    track.addSequenceEvent(note);
    return note;
}

template <typename T>
std::shared_ptr<T> addEvent(SequenceTrack& track, SongTime begin, std::shared_ptr<T> event)
{
    event->setBeginTime(begin);
    track.addSequenceEvent(event);
    return event;
}

} // namespace LayoutFixtures

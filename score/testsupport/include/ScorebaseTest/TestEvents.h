/*
 * Builds note and words events with preset values, so that a track test spells out little more
 * than the begin time. Notes get time and duration through placed() after construction, while
 * words take their begin time in the constructor.
 */
#pragma once

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <memory>

// Small events for the track tests.
namespace ScoreTest {

// The event at the time, lasting the sixteenths.
template <class T>
std::shared_ptr<T> placed(std::shared_ptr<T> event, Scorebase::SongTime begin, float duration = 1.0f)
{
    // Changes the event passed in and returns the same pointer, so a call can wrap the making of
    // an event.
    event->setBeginTime(begin);
    event->setDurationSixteenths(duration);
    return event;
}

inline std::shared_ptr<Scorebase::NoteSequenceEvent> makeNote(
    Scorebase::SongTime begin, int key = 60, float duration = 1.0f, int staff = 0)
{
    auto note = std::make_shared<Scorebase::NoteSequenceEvent>(
        0, Toneforge::NoteNumber(key), 0.5f, Scorebase::NoteVisual(), QChar());
    note->setStaff(staff);
    return placed(note, begin, duration);
}

inline std::shared_ptr<Scorebase::WordsSequenceEvent> makeWords(
    Scorebase::SongTime begin, const char* text, int staff = 0)
{
    return std::make_shared<Scorebase::WordsSequenceEvent>(
        begin, text, Scorebase::WordsSequenceEvent::JustifyLeft, Scorebase::NoteVisual::PlacementAbove, staff);
}

} // namespace ScoreTest

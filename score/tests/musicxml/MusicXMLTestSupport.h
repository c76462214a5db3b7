/*
 * Helpers for the MusicXML tests: some locate and read fixture files below the test data
 * directory, the others pick the events of one kind out of a track, in track order. The event
 * helpers return raw pointers to events that the track holds, so the track must outlive the
 * returned vectors.
 */
#pragma once

#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace MusicXMLTest {

inline QString fixturePath(const char* name)
{
    return QStringLiteral(KORV_TEST_DATA_DIR "/musicxml/") + QLatin1String(name);
}

inline QByteArray fixtureBytes(const char* name)
{
    QFile file(fixturePath(name));
    // A fixture that cannot be opened gives an empty array, so it shows up only in the comparison
    // that uses the bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline std::vector<Scorebase::NoteSequenceEvent*> notesOf(const Scorebase::SequenceTrack& track)
{
    std::vector<Scorebase::NoteSequenceEvent*> notes;
    for (const auto& event : track.eventsRef()) {
        if (Scorebase::NoteSequenceEvent* note = event->asNoteEvent())
            notes.push_back(note);
    }
    return notes;
}

inline std::vector<Scorebase::RestSequenceEvent*> restsOf(const Scorebase::SequenceTrack& track)
{
    std::vector<Scorebase::RestSequenceEvent*> rests;
    for (const auto& event : track.eventsRef()) {
        if (Scorebase::RestSequenceEvent* rest = event->asRestEvent())
            rests.push_back(rest);
    }
    return rests;
}

// T follows from the accessor passed in, such as &SequenceTrack::Event::asWordsEvent; events for
// which it returns null are skipped.
template <class T>
std::vector<T*> eventsOf(const Scorebase::SequenceTrack& track, T* (Scorebase::SequenceTrack::Event::*as)())
{
    std::vector<T*> result;
    for (const auto& event : track.eventsRef()) {
        if (T* typed = (event.get()->*as)())
            result.push_back(typed);
    }
    return result;
}

// "bar:sixteenth key" of every note, for comparing the notes of a track at a glance.
inline std::vector<std::string> noteTimes(const Scorebase::SequenceTrack& track)
{
    std::vector<std::string> result;
    for (const Scorebase::NoteSequenceEvent* note : notesOf(track)) {
        // The sixteenth is cut to a whole number: key 60 at 4.0 or at 4.5 of bar 0 gives "0:4 60".
        result.push_back(std::to_string(note->beginTime().bar) + ":" + std::to_string(int(note->beginTime().sixteenth))
            + " " + std::to_string(note->noteNumberInt()));
    }
    return result;
}

} // namespace MusicXMLTest

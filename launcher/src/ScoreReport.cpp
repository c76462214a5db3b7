/*
 * Turns the state changes a playthrough left in its container into a text report, one line per
 * note and a closing summary. Each change is delivered to a Collector, which folds it into one
 * record per note index. The sequence is then laid out as timed notes, so that an index can be
 * shown with its name and begin time.
 */
#include <KorvaleLauncher/ScoreReport.h>

#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateReceiver.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/TimedNotes.h>
#include <Voicebook/InstrumentId.h>
#include <Toneforge/NoteOn.h>

#include <cmath>
#include <map>

namespace KorvaleLauncher {

namespace {

struct NoteResult
{
    bool rated = false;
    bool missed = false;
    float timing = 0.0f;
    float pitch = 0.0f;
    float points = 0.0f;
};

class Collector : public Playfield::GameStateReceiver
{
public:
    void processPlayerNote(const Playfield::GameStatePlayerNote& change) override
    {
        // The first change that mentions an index creates its record, so rating, miss and points
        // may arrive in any order.
        NoteResult& note = notes[change.noteIndex()];
        note.rated = true;
        note.timing = change.timingQuality();
        note.pitch = change.pitchQuality();
    }
    void processMissedNote(const Playfield::GameStateMissedNote& change) override
    {
        notes[change.noteIndex()].missed = true;
    }
    void processPoints(const Playfield::GameStatePoints& change) override
    {
        // Points of one note add up over its changes, while the total is replaced, so the last one
        // delivered stands.
        notes[change.noteIndex()].points += change.points();
        total = change.total();
    }

    std::map<int, NoteResult> notes;
    float total = 0.0f;
};

// The game numbers the notes as the matcher's list of timed notes of the melody's first staff.
QString describe(const Scorebase::TimedNotes& notes, int index)
{
    // The negative widths pad on the right, so the columns keep their place even for an index
    // outside the list.
    if (index < 0 || static_cast<size_t>(index) >= notes.size())
        return QStringLiteral("%1 %2").arg(QStringLiteral("?"), -4).arg(QStringLiteral("?"), -9);
    const Scorebase::TimedNotes::Note& note = notes.note(static_cast<size_t>(index));
    return QStringLiteral("%1 %2")
        .arg(ScoreReport::noteName(note.event.noteNumber()), -4)
        .arg(QString::fromLatin1(note.event.beginTime().toString().c_str()), -9);
}

} // namespace

QString ScoreReport::noteName(int noteNumber)
{
    // Rounds down below zero too: 60 gives 5 - 1 = octave 4, and -1 gives octave -2, where integer
    // division would give -1.
    const int octave = static_cast<int>(std::floor(noteNumber / 12.0)) - 1;
    return Toneforge::NoteOn::keyToNoteName(noteNumber) + QString::number(octave);
}

QString ScoreReport::format(const Playfield::GameplayContext& context, Totals* totals)
{
    Collector collector;
    const std::shared_ptr<Playfield::GameplayContainer> container = context.gameplayContainer();
    if (container) {
        for (const auto& change : container->changes())
            change->deliver(collector);
    }
    Scorebase::TimedNotes notes;
    if (context.sequence() && context.timing())
        notes.prepare(context.sequence(), context.timing(), 0, context.instrument());
    Totals sum;
    QString text;
    for (const auto& [index, note] : collector.notes) {
        ++sum.notes;
        QString line = QStringLiteral("note %1 %2 ").arg(index, 3).arg(describe(notes, index));
        // A miss outweighs a rating, and a note with points but no rating counts as missed too, so
        // hit and missed add up to notes.
        if (note.rated && !note.missed) {
            ++sum.hit;
            // An off-pitch note stays a hit; exactly 0.5 is still on pitch.
            if (note.pitch < 0.5f)
                ++sum.offPitch;
            line += QStringLiteral("timing %1 pitch %2 points %3")
                        .arg(note.timing, 0, 'f', 2)
                        .arg(note.pitch, 0, 'f', 2)
                        .arg(note.points, 0, 'f', 2);
        } else {
            ++sum.missed;
            line += QStringLiteral("missed");
        }
        text += line + QLatin1Char('\n');
    }
    // Cut towards zero, so 99.9 becomes 99. This is the delivered total, not a sum of the points
    // on the lines.
    sum.points = static_cast<int>(collector.total);
    text += QStringLiteral("notes %1, hit %2, missed %3, off pitch %4, points %5\n")
                .arg(sum.notes)
                .arg(sum.hit)
                .arg(sum.missed)
                .arg(sum.offPitch)
                .arg(sum.points);
    if (totals)
        *totals = sum;
    return text;
}

} // namespace KorvaleLauncher

// Prints every note a MusicXML score sounds, as our reader makes it, through the two ways the game
// uses notes: what the sequencer sends to the synthesizer, and the timed notes the player is rated
// against. One line a note: path, key, onset and length in seconds.
//
//     scorenotes score.musicxml [more.musicxml ...]
//
// Lines start with "seq" or "timed"; a file that cannot be read prints "error" and the program
// goes on with the next one (its exit status is then 1).

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Sequencer.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimedNotes.h>

#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SynthesizerBase.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct SoundingNote
{
    int key = 0;
    double onset = 0.0;
    double length = 0.0;
};

// Writes down when each key of each channel goes on and off, at the time the sequencer has reached.
class NoteListener : public Toneforge::SynthesizerBase
{
public:
    bool addSoundForChannel(int, std::shared_ptr<Toneforge::Sound>) override { return true; }
    bool setInstrumentIdForChannel(int, const Toneforge::InstrumentDefinitionId&) override { return true; }
    void prepareForOperation() override { }
    void prepareForCycle(int) override { }
    void calculateCycle(float**) override { }
    void allNotesOff() override { }
    void control(std::shared_ptr<Toneforge::MusicEvent> event) override
    {
        if (event->type() == Toneforge::MusicEvent::NoteOnType) {
            const auto& on = static_cast<const Toneforge::NoteOn&>(*event);
            m_open[{on.channel(), on.noteNumber()}].push_back(m_now);
        } else if (event->type() == Toneforge::MusicEvent::NoteOffType) {
            const auto& off = static_cast<const Toneforge::NoteOff&>(*event);
            auto it = m_open.find({off.channel(), off.noteNumber()});
            if (it == m_open.end() || it->second.empty())
                return;
            notes.push_back({off.noteNumber(), it->second.front(), m_now - it->second.front()});
            it->second.erase(it->second.begin());
        }
    }
    void setNow(double seconds) { m_now = seconds; }

    std::vector<SoundingNote> notes;

private:
    double m_now = 0.0;
    std::map<std::pair<int, int>, std::vector<double>> m_open;
};

// Fine steps keep the onsets within a fraction of a millisecond.
constexpr double stepSeconds = 0.00025;
constexpr double longestSongSeconds = 3600.0;

std::vector<SoundingNote> sequencerNotes(const std::shared_ptr<Scorebase::Song>& song)
{
    NoteListener listener;
    Scorebase::Sequencer sequencer;
    sequencer.setSong(song);
    sequencer.start(Scorebase::SongTime(0, 0.0f), listener);
    const double limit = std::min(song->timing()->songDurationSeconds() + 60.0, longestSongSeconds);
    double now = 0.0;
    while (!sequencer.isCompleted() && now < limit) {
        now += stepSeconds;
        listener.setNow(now);
        sequencer.update(float(stepSeconds), listener);
    }
    listener.setNow(now);
    sequencer.stop(listener);
    return listener.notes;
}

std::vector<SoundingNote> timedNotes(const std::shared_ptr<Scorebase::Song>& song)
{
    std::vector<SoundingNote> result;
    for (size_t i = 0; i < song->trackCount(); ++i) {
        Scorebase::TimedNotes timed;
        timed.prepare(song->track(i), song->timing(), -1, Voicebook::InstrumentId());
        for (size_t n = 0; n < timed.size(); ++n) {
            const Scorebase::TimedNotes::Note& note = timed.note(n);
            result.push_back({int(note.event.noteNumber()), note.beginSeconds, note.durationSeconds()});
            if (note.alternateNote != 0)
                result.push_back({note.alternateNote, note.beginSeconds, note.durationSeconds()});
        }
    }
    return result;
}

// Where the notation program is known to play in its own way: grace notes, rolled chords, trills
// and tremolos, fermatas. One line a marked note: "mark", path, kind, onset and end in seconds.
void printMarks(const char* path, const std::shared_ptr<Scorebase::Song>& song)
{
    const Scorebase::SongTimeStructure& timing = *song->timing();
    for (size_t i = 0; i < song->trackCount(); ++i) {
        for (const auto& event : song->track(i)->eventsRef()) {
            const Scorebase::NoteSequenceEvent* note = event->asNoteEvent();
            if (!note)
                continue;
            const double begin = timing.songTimeToSeconds(note->beginTime());
            const double end = timing.songTimeToSeconds(note->beginTime(), note->durationSixteenths());
            const auto mark
                = [&](const char* kind) { std::printf("mark\t%s\t%s\t%.4f\t%.4f\n", path, kind, begin, end); };
            if (note->visual().grace)
                mark("grace");
            if (note->visual().arpeggiate)
                mark("arpeggio");
            if (note->expression().hasTrill() || note->expression().hasTremolo())
                mark("ornament");
            if (note->visual().hasMusicalCharacterAbove(Scorebase::CharFermata))
                mark("fermata");
        }
    }
}

void print(const char* path, const char* kind, std::vector<SoundingNote> notes)
{
    std::sort(notes.begin(), notes.end(), [](const SoundingNote& a, const SoundingNote& b) {
        return a.onset != b.onset ? a.onset < b.onset : a.key < b.key;
    });
    for (const SoundingNote& note : notes)
        std::printf("%s\t%s\t%d\t%.4f\t%.4f\n", kind, path, note.key, note.onset, note.length);
}

bool printFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    Scorebase::MusicXMLParser parser;
    if (!parser.parseXML(data, Scorebase::MusicXMLParser::Params()))
        return false;
    const std::shared_ptr<Scorebase::Song> song = parser.asSong();
    if (!song || song->trackCount() == 0)
        return false;
    (void)song->timing()->rebuildBeatList(); // a parse succeeds only with bars the beat list holds
    printMarks(path, song);
    print(path, "timed", timedNotes(song));
    print(path, "seq", sequencerNotes(song));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s score.musicxml [more.musicxml ...]\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (!printFile(argv[i])) {
            std::printf("error\t%s\n", argv[i]);
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}

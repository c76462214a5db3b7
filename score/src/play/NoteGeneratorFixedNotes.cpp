/*
 * Produces notes by a random walk over a list of distinct allowed notes. configure() fills the
 * list, either with open strings or with the notes of a score's first part, and sets the widest
 * jump. Each nextNote() then moves m_currentIndex by a random number of places in the list, not of
 * semitones, and returns the note found there. While the list is empty, nextNote() returns -1.
 */
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/NoteGeneratorFixedNotes.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>

#include <Voicebook/InstrumentId.h>
#include <Voicebook/Instruments.h>

#include <Basalt/TimeStamp.h>
#include <Basalt/Trace.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Scorebase {

using Basalt::Trace;

namespace {

// Violin, viola and cello: four strings a fifth apart from the lowest playable note.
constexpr int openStringCount = 4;
// With a lowest note of 55 this gives 55, 62, 69 and 76.
constexpr int openStringIntervalSemitones = 7;

// With the jump limited to the list, at least every second draw lands inside it; this many
// misses in a row do not happen, but a walk must never be able to spin.
constexpr int maxDraws = 64;

} // namespace

// Seeded from the current time, so walks started at different times generally differ.
NoteGeneratorFixedNotes::NoteGeneratorFixedNotes()
    : m_random(std::uint64_t(Basalt::TimeStamp::currentTime().value()))
{ }

NoteGeneratorFixedNotes::NoteGeneratorFixedNotes(const NoteGeneratorFixedNotes& other) = default;

NoteGeneratorFixedNotes& NoteGeneratorFixedNotes::operator=(const NoteGeneratorFixedNotes& other) = default;

NoteGeneratorFixedNotes::~NoteGeneratorFixedNotes() = default;

// When this returns false, the start position and the list may already have changed, while
// m_maxJump is set only on success. The position of a running walk is not reset. transpose affects
// only notes read from a score.
bool NoteGeneratorFixedNotes::configure(
    const QString& directory, const QJsonObject& json, const Voicebook::InstrumentId& instrument, int transpose)
{
    const QString subtype = json.value("subtype").toString();
    if (subtype.isEmpty())
        return false;
    // A place in the list counted from 0, not a note number; a negative value, also the default,
    // means a random start.
    m_startFromNote = json.value("start-from-note").toInt(-1);

    if (subtype == "open-strings") {
        const int lowest = Voicebook::Instruments::getInstrumentRange(instrument, 440.0f).lowKey;
        createOpenStrings(lowest, openStringIntervalSemitones, openStringCount);
    } else if (subtype == "from-score") {
        if (!createFromScore(directory, json.value("score-file").toString(), transpose))
            return false;
    } else {
        Trace::error("NoteGeneratorFixedNotes::configure # subtype missing");
        return false;
    }

    int maxJump = json.value("max-jump").toInt(2);
    if (maxJump <= 0) {
        Trace::error("NoteGeneratorFixedNotes::configure # invalid max-jump");
        return false;
    }
    // A jump far beyond the list would make almost every draw miss it.
    const int widest = std::max(1, int(m_allowedNotes.size()) - 1);
    // Four open strings allow a jump of at most 3, so a max-jump of 5 becomes 3.
    if (maxJump > widest) {
        Trace::warning("NoteGeneratorFixedNotes::configure # max-jump %d lowered to %d for %d notes", maxJump, widest,
            int(m_allowedNotes.size()));
        maxJump = widest;
    }
    m_maxJump = maxJump;
    return true;
}

int NoteGeneratorFixedNotes::nextNote()
{
    Trace::debug("NoteGeneratorFixedNotes::nextNote # %d %d", m_currentIndex, m_maxJump);
    if (m_allowedNotes.empty()) {
        Trace::error("NoteGeneratorFixedNotes::nextNote # No allowed notes");
        return -1;
    }
    m_currentIndex = nextIndex();
    const int note = m_allowedNotes[size_t(m_currentIndex)];
    Trace::debug("NoteGeneratorFixedNotes::nextNote # note index %d, note number = %d", m_currentIndex, note);
    return note;
}

// Needs a list that is not empty, which nextNote() checks first. A negative m_currentIndex means
// that the walk has not begun.
int NoteGeneratorFixedNotes::nextIndex()
{
    const int count = int(m_allowedNotes.size());
    if (m_currentIndex < 0) {
        if (m_startFromNote < 0)
            return m_random.rand0X(count);
        if (m_startFromNote >= count)
            Trace::error("NoteGeneratorFixedNotes::nextNote # start-from-note %d out of range (%d notes)",
                m_startFromNote, count);
        return std::min(m_startFromNote, count - 1);
    }
    // A list configured anew may be shorter than the one the walk was on.
    const int current = std::min(m_currentIndex, count - 1);
    // Limited once more because setMaxJump() stores its value unchecked and the list may have
    // changed since.
    const float jump = float(std::clamp(m_maxJump, 0, count - 1));
    for (int draw = 0; draw < maxDraws; ++draw) {
        // From index 1, a draw of -1.6 rounds to -2 and lands at -1, outside the list, so another
        // is drawn. A draw of 0.4 rounds to 0 and repeats the note.
        const long next = current + std::lround(m_random.randXX(jump));
        if (next >= 0 && next < count)
            return int(next);
    }
    // When no draw has hit the list, the walk stays where it is.
    return current;
}

// Takes any value; nextIndex() treats a negative one as 0.
void NoteGeneratorFixedNotes::setMaxJump(int maxJump)
{
    m_maxJump = maxJump;
}

// Keeps the list free of duplicates and in the order of insertion: 60, 62, 60, 64 is stored as 60,
// 62, 64.
void NoteGeneratorFixedNotes::addAllowedNote(int note)
{
    if (std::find(m_allowedNotes.begin(), m_allowedNotes.end(), note) == m_allowedNotes.end())
        m_allowedNotes.push_back(note);
}

void NoteGeneratorFixedNotes::createOpenStrings(int first, int interval, int count)
{
    m_allowedNotes.clear();
    for (int string = 0; string < count; ++string)
        addAllowedNote(first + string * interval);
}

bool NoteGeneratorFixedNotes::createFromScore(const QString& directory, QString file, int transpose)
{
    // Cleared before the file is read, so a failure leaves the list empty instead of keeping the
    // old notes.
    m_allowedNotes.clear();
    const QString path = directory + "/" + file;
    MusicXMLParser parser;
    if (!parser.parseFile(path, MusicXMLParser::Params())) {
        Trace::error("NoteGeneratorFixedNotes::createFromScore # Could not parse %s", qUtf8Printable(path));
        return false;
    }
    // Only the first part is used, and a missing track is handled like a score without notes.
    const std::shared_ptr<SequenceTrack> track = parser.partSequence(0);
    const std::vector<std::shared_ptr<NoteSequenceEvent>> notes
        = track ? track->eventsByType<NoteSequenceEvent>() : std::vector<std::shared_ptr<NoteSequenceEvent>>();
    if (notes.empty()) {
        Trace::error("NoteGeneratorFixedNotes::createFromScore # Empty score %s", qUtf8Printable(path));
        return false;
    }
    // In the order of first appearance: neighbours in the list are neighbours in the melody.
    for (const std::shared_ptr<NoteSequenceEvent>& note : notes)
        addAllowedNote(note->noteNumberInt() + transpose);
    return true;
}

} // namespace Scorebase

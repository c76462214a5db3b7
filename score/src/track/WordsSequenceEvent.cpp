/*
 * Carries a text placed in the score, such as a tempo or playing direction, with its staff,
 * justification and placement. Text and staff are brought within the reader's limits when written,
 * with a warning if that changes them, because read() returns false for anything beyond and the
 * track would then fail to load. The text may also live in DOM nodes attached to the event, which
 * setWords() updates along with its own copy.
 */
#include "StreamText.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <iterator>

namespace Scorebase {

WordsSequenceEvent::WordsSequenceEvent(
    SongTime begin, const QString& words, Justify justify, NoteVisual::InfoPlacement placement, int staff)
    : Event(begin)
    , m_words(words)
    , m_staff(staff)
    , m_justify(justify)
    , m_placement(placement)
{ }

WordsSequenceEvent* WordsSequenceEvent::asWordsEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> WordsSequenceEvent::clone() const
{
    return std::make_shared<WordsSequenceEvent>(*this);
}

void WordsSequenceEvent::setWords(const QString& text)
{
    m_words = text;
    // Not every event has DOM nodes; without them the member is the only copy.
    if (EventDOMNodes* nodes = domNodesPtr())
        nodes->setWordsText(text);
}

void WordsSequenceEvent::append(const QString& text)
{
    m_words += text;
}

// Tests only how the text begins, ignoring case: "Andante cantabile" counts, "poco rit." does not.
// The dot belongs to the abbreviation, so "ritardando" does not match "rit." either.
bool WordsSequenceEvent::affectsTempo() const
{
    static const char* const tempoWords[] = {"rit.", "accel.", "a tempo", "tempo primo", "andante"};
    const QString lower = m_words.toLower();
    return std::any_of(std::begin(tempoWords), std::end(tempoWords),
        [&](const char* start) { return lower.startsWith(QLatin1String(start)); });
}

// The match is exact and case-sensitive, so "Left" or an empty text gives the fallback.
WordsSequenceEvent::Justify WordsSequenceEvent::toJustify(const QString& text, Justify fallback)
{
    if (text == QLatin1String("left"))
        return JustifyLeft;
    if (text == QLatin1String("right"))
        return JustifyRight;
    if (text == QLatin1String("middle"))
        return JustifyMiddle;
    return fallback;
}

// The reader refuses longer texts and other staffs, so the event is written so that it reads back.
void WordsSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    writeBoundedString(stream, m_words, maxStoredBytes, "WordsSequenceEvent::write");
    // Only the stored value is clamped: an event on staff -1 is written as staff 0 and keeps -1 in
    // memory.
    const int storedStaff = std::clamp(m_staff, 0, maxStoredStaff);
    if (storedStaff != m_staff)
        Basalt::Trace::warning("WordsSequenceEvent::write # Staff %d written as %d", m_staff, storedStaff);
    stream.write<int32_t>(storedStaff);
    stream.write<int32_t>(m_justify);
    // Placement takes one byte, unlike the two int32_t values before it, and read() has to use the
    // same widths.
    stream.write<uint8_t>(m_placement);
}

bool WordsSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream) || !stream.readString(m_words, maxStoredBytes))
        return false;
    // Each read has its own flag, so that a later success cannot hide an earlier failure. The
    // members are assigned before the check, so after a false result they may hold values that
    // were refused.
    bool staffOk = false;
    bool justifyOk = false;
    bool placementOk = false;
    m_staff = stream.read<int32_t>(&staffOk);
    m_justify = Justify(stream.read<int32_t>(&justifyOk));
    m_placement = NoteVisual::InfoPlacement(stream.read<uint8_t>(&placementOk));
    return staffOk && justifyOk && placementOk && m_staff >= 0 && m_staff <= maxStoredStaff;
}

unsigned int WordsSequenceEvent::type() const
{
    return TypeWords;
}

bool WordsSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* words = dynamic_cast<const WordsSequenceEvent*>(&other);
    return words && beginTime().bar == other.beginTime().bar && beginTime().sixteenth == other.beginTime().sixteenth
        && m_words == words->m_words && m_staff == words->m_staff;
}

SequenceTrack::Event::VisualXRange WordsSequenceEvent::visualXRange() const
{
    // A fixed range, whatever the length of the text.
    return VisualXRange(5.0f, 5.0f);
}

bool WordsSequenceEvent::takesSpaceFromStaff() const
{
    return false;
}

int WordsSequenceEvent::staff() const
{
    return m_staff;
}

void WordsSequenceEvent::setStaff(int staff)
{
    m_staff = staff;
}

} // namespace Scorebase

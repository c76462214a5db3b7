/*
 * Puts a tempo section into a track as an event, so that it can be stored, copied, compared and
 * drawn. The stored form is the event core followed by the section. For drawing, the beat unit is
 * split into note head, stem, flag and dot, each asked for separately.
 */
#include <Scorebase/TempoSequenceEvent.h>

namespace Scorebase {

using SectionTempo = SongTimeStructure::SectionTempo;

// The section's time also becomes the begin time of the event, so the time is held twice, in the
// event core and in m_tempo.
TempoSequenceEvent::TempoSequenceEvent(const SectionTempo& tempo)
    : Event(tempo.time)
    , m_tempo(tempo)
{ }

TempoSequenceEvent* TempoSequenceEvent::asTempoEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> TempoSequenceEvent::clone() const
{
    return std::make_shared<TempoSequenceEvent>(*this);
}

void TempoSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    m_tempo.write(stream);
}

bool TempoSequenceEvent::read(Wirepack::ReadStream& stream)
{
    // Same order as write(); when the core fails, the section is not read at all.
    return readCore(stream) && m_tempo.read(stream);
}

unsigned int TempoSequenceEvent::type() const
{
    return TypeTempo;
}

bool TempoSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* tempo = dynamic_cast<const TempoSequenceEvent*>(&other);
    // Both copies of the time are compared, field by field and exactly, without a tolerance.
    return tempo && beginTime().bar == other.beginTime().bar && beginTime().sixteenth == other.beginTime().sixteenth
        && m_tempo.time.bar == tempo->m_tempo.time.bar && m_tempo.time.sixteenth == tempo->m_tempo.time.sixteenth
        && m_tempo.value == tempo->m_tempo.value;
}

SequenceTrack::Event::VisualXRange TempoSequenceEvent::visualXRange() const
{
    return VisualXRange(1.0f, 1.0f);
}

bool TempoSequenceEvent::takesSpaceFromStaff() const
{
    return false;
}

bool TempoSequenceEvent::hasStem() const
{
    return m_tempo.beatUnit != BeatUnitNone;
}

// The dot rests on the parity of the enum value: a valid unit with an even value has one. The
// validity test keeps other even numbers from showing a dot.
bool TempoSequenceEvent::hasDot() const
{
    return isValidBeatUnit(m_tempo.beatUnit) && m_tempo.beatUnit % 2 == 0;
}

MusicalCharacter TempoSequenceEvent::noteHead() const
{
    // A dotted unit shares the head of its plain one, as hasDot() reports the dot; a unit not
    // listed has no head.
    switch (m_tempo.beatUnit) {
    case BeatUnitHalf:
    case BeatUnitDottedHalf:
        return CharNoteheadHalf;
    case BeatUnitQuarter:
    case BeatUnitDottedQuarter:
    case BeatUnitEighth:
    case BeatUnitDottedEighth:
        return CharNoteheadBlack;
    default:
        return CharNone;
    }
}

MusicalCharacter TempoSequenceEvent::flag() const
{
    const bool eighth = m_tempo.beatUnit == BeatUnitEighth || m_tempo.beatUnit == BeatUnitDottedEighth;
    return eighth ? CharFlag8thUp : CharNone;
}

} // namespace Scorebase

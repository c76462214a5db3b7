/*
 * Represents a symbol drawn in line with the notes, such as a clef, bar line or repeat, and the
 * staff it stands on. The symbol alone decides the width, the room to each side and the vertical
 * extent; the staff is only stored and passed on.
 */
#include <Scorebase/LinearVisualSequenceEvent.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Scorebase {

LinearVisualSequenceEvent::LinearVisualSequenceEvent(MusicalCharacter symbol, int staff)
    : m_symbol(symbol)
    , m_staff(staff)
{ }

LinearVisualSequenceEvent* LinearVisualSequenceEvent::asLinearVisualEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> LinearVisualSequenceEvent::clone() const
{
    return std::make_shared<LinearVisualSequenceEvent>(*this);
}

void LinearVisualSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    stream.write<int32_t>(int32_t(m_symbol));
    stream.write<int32_t>(m_staff);
}

bool LinearVisualSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream))
        return false;
    // Both values are read before either flag is tested, so a false result can leave the symbol
    // and staff already overwritten.
    bool symbolOk = false;
    bool staffOk = false;
    m_symbol = MusicalCharacter(stream.read<int32_t>(&symbolOk));
    m_staff = stream.read<int32_t>(&staffOk);
    return symbolOk && staffOk;
}

unsigned int LinearVisualSequenceEvent::type() const
{
    return TypeLinearVisual;
}

bool LinearVisualSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* visual = dynamic_cast<const LinearVisualSequenceEvent*>(&other);
    return visual && equalsCore(other) && m_symbol == visual->m_symbol;
}

float LinearVisualSequenceEvent::symbolWidth() const
{
    if (isClef(m_symbol))
        return 3.0f;
    if (isBarLineOrRepeat(m_symbol))
        return 0.2f;
    return 2.0f;
}

SequenceTrack::Event::VisualXRange LinearVisualSequenceEvent::visualXRange() const
{
    if (isClef(m_symbol))
        return VisualXRange(2.2f, 1.0f);
    // The single bar line is tested before the group of bar lines and repeats, so that it gets 0.5
    // on the left instead of the group's 1.5.
    if (m_symbol == CharBarlineSingle)
        return VisualXRange(0.5f, 1.0f);
    if (isBarLineOrRepeat(m_symbol))
        return VisualXRange(1.5f, 1.0f);
    // Other symbols are centred, with half their width and a margin of 0.5 on each side: 2.0 * 0.5
    // + 0.5 = 1.5.
    const float width = symbolWidth() * 0.5f + 0.5f;
    return VisualXRange(width, width);
}

std::pair<float, float> LinearVisualSequenceEvent::symbolYRange() const
{
    // Clefs that do not fill exactly 0 to 4 have their own extent; every other symbol takes the
    // default.
    switch (m_symbol) {
    case CharGClef:
        return {-1.5f, 5.0f};
    case CharGClefOttavaBassa:
        return {-2.3f, 5.0f};
    case CharFClef:
        return {1.0f, 4.0f};
    default:
        return {0.0f, 4.0f};
    }
}

int LinearVisualSequenceEvent::staff() const
{
    return m_staff;
}

void LinearVisualSequenceEvent::setStaff(int staff)
{
    m_staff = staff;
}

} // namespace Scorebase

/*
 * An event that places one musical character on a staff with an alignment. The crescendo and
 * diminuendo hairpins are the special cases: they count as volume wedges, and their height changes
 * along their length. Copying, comparing and the byte form all cover the shared event core plus
 * the same three fields.
 */
#include <Scorebase/HorizontalVisualSequenceEvent.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Scorebase {

HorizontalVisualSequenceEvent::HorizontalVisualSequenceEvent(MusicalCharacter symbol, int staff, Align align)
    : m_symbol(symbol)
    , m_staff(staff)
    , m_align(align)
{ }

HorizontalVisualSequenceEvent* HorizontalVisualSequenceEvent::asHorizontalVisualEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> HorizontalVisualSequenceEvent::clone() const
{
    return std::make_shared<HorizontalVisualSequenceEvent>(*this);
}

void HorizontalVisualSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    // The core goes first, then symbol, staff and alignment as 32-bit integers; read takes them in
    // this same order, so the two must change together.
    writeCore(stream);
    stream.write<int32_t>(int32_t(m_symbol));
    stream.write<int32_t>(m_staff);
    stream.write<int32_t>(m_align);
}

bool HorizontalVisualSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream))
        return false;
    m_symbol = MusicalCharacter(stream.read<int32_t>());
    m_staff = stream.read<int32_t>();
    m_align = Align(stream.read<int32_t>());
    return true;
}

unsigned int HorizontalVisualSequenceEvent::type() const
{
    return TypeHorizontalVisual;
}

bool HorizontalVisualSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* visual = dynamic_cast<const HorizontalVisualSequenceEvent*>(&other);
    // The cast gives null for another kind of event, which makes the result false before any field
    // is touched.
    return visual && equalsCore(other) && m_symbol == visual->m_symbol && m_staff == visual->m_staff
        && m_align == visual->m_align;
}

SequenceTrack::Event::VisualXRange HorizontalVisualSequenceEvent::visualXRange() const
{
    return VisualXRange();
}

bool HorizontalVisualSequenceEvent::takesSpaceFromStaff() const
{
    return false;
}

int HorizontalVisualSequenceEvent::staff() const
{
    return m_staff;
}

void HorizontalVisualSequenceEvent::setStaff(int staff)
{
    m_staff = staff;
}

float HorizontalVisualSequenceEvent::height() const
{
    return 2.0f;
}

float HorizontalVisualSequenceEvent::heightAtPoint(Point point) const
{
    static constexpr float opening[] = {0.2f, 1.1f, 2.0f};
    static constexpr float closing[] = {2.0f, 1.1f, 0.2f};
    // The point indexes the three-entry tables, so one outside the range gets the full height
    // instead.
    if (point < PointBegin || point > PointEnd)
        return height();
    // A crescendo opens from 0.2 through 1.1 to 2.0, the value of height(), and a diminuendo runs
    // the same steps backwards.
    if (m_symbol == CharCrescendoHairpin)
        return opening[point];
    if (m_symbol == CharDiminuendoHairpin)
        return closing[point];
    return height();
}

bool HorizontalVisualSequenceEvent::isVolumeWedge() const
{
    return m_symbol == CharCrescendoHairpin || m_symbol == CharDiminuendoHairpin;
}

} // namespace Scorebase

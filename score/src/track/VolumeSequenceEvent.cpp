/*
 * Marks a volume on a staff of the track, with an alignment for drawing. The three values follow
 * the event core in the stream, and two events are identical only when the core and all three
 * values agree. The size of the drawn sign depends on the volume alone.
 */
#include <Scorebase/VolumeSequenceEvent.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Scorebase {

// No begin time is passed here, so the Event part starts out with its own default.
VolumeSequenceEvent::VolumeSequenceEvent(Toneforge::Volume volume, int staff, Align align)
    : m_volume(volume)
    , m_staff(staff)
    , m_align(align)
{ }

VolumeSequenceEvent* VolumeSequenceEvent::asVolumeEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> VolumeSequenceEvent::clone() const
{
    return std::make_shared<VolumeSequenceEvent>(*this);
}

void VolumeSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    stream.write<int32_t>(m_volume);
    stream.write<int32_t>(m_staff);
    stream.write<int32_t>(m_align);
}

bool VolumeSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream))
        return false;
    // The enums travel as plain int32_t numbers, so renumbering their values would change the
    // meaning of tracks already stored.
    m_volume = Toneforge::Volume(stream.read<int32_t>());
    m_staff = stream.read<int32_t>();
    m_align = Align(stream.read<int32_t>());
    return true;
}

unsigned int VolumeSequenceEvent::type() const
{
    return TypeVolume;
}

bool VolumeSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* volume = dynamic_cast<const VolumeSequenceEvent*>(&other);
    return volume && equalsCore(other) && m_volume == volume->m_volume && m_staff == volume->m_staff
        && m_align == volume->m_align;
}

SequenceTrack::Event::VisualXRange VolumeSequenceEvent::visualXRange() const
{
    // The horizontal range is taken from height(), so a change there also changes the room a sign
    // gets.
    return VisualXRange(height(), height());
}

bool VolumeSequenceEvent::takesSpaceFromStaff() const
{
    return false;
}

int VolumeSequenceEvent::staff() const
{
    return m_staff;
}

void VolumeSequenceEvent::setStaff(int staff)
{
    m_staff = staff;
}

float VolumeSequenceEvent::height() const
{
    // Relies on the order of the enum values: VolumeMf and the values above it get 3.0, the lower
    // ones 2.0.
    return m_volume >= Toneforge::VolumeMf ? 3.0f : 2.0f;
}

} // namespace Scorebase

/*
 * Stands for a pause in a track: it stores and returns the visual that describes how the rest is
 * drawn, and the staff number lives inside that visual. It has no playback code of its own, and
 * its horizontal room is fixed.
 */
#include <Scorebase/RestSequenceEvent.h>

namespace Scorebase {

RestSequenceEvent::RestSequenceEvent(const NoteVisual& visual)
    : m_visual(visual)
{ }

RestSequenceEvent* RestSequenceEvent::asRestEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> RestSequenceEvent::clone() const
{
    return std::make_shared<RestSequenceEvent>(*this);
}

const NoteVisual* RestSequenceEvent::noteVisual() const
{
    return &m_visual;
}

void RestSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    m_visual.write(stream);
}

bool RestSequenceEvent::read(Wirepack::ReadStream& stream)
{
    // The core comes first, as in write; if it fails, the visual is not read.
    return readCore(stream) && m_visual.read(stream);
}

unsigned int RestSequenceEvent::type() const
{
    return TypeRest;
}

bool RestSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    // Only the type and the core are compared, so rests that differ just in their visual count as
    // identical.
    return dynamic_cast<const RestSequenceEvent*>(&other) && equalsCore(other);
}

SequenceTrack::Event::VisualXRange RestSequenceEvent::visualXRange() const
{
    return VisualXRange(0.8f, 0.8f);
}

int RestSequenceEvent::staff() const
{
    return m_visual.staff;
}

void RestSequenceEvent::setStaff(int staff)
{
    m_visual.staff = staff;
}

} // namespace Scorebase

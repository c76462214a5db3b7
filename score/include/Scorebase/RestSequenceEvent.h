/*
 * Gives a track a silent event: begin time, duration and identifier come from the base class, one
 * NoteVisual held by value says how the rest is drawn, and the playback hooks start, update and
 * finish are not overridden.
 */
#pragma once

#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>

namespace Scorebase {

// A rest, drawn by its note visual.
class SCOREBASE_EXPORT RestSequenceEvent : public SequenceTrack::Event
{
public:
    RestSequenceEvent() = default;
    explicit RestSequenceEvent(const NoteVisual& visual);

    RestSequenceEvent* asRestEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    const NoteVisual* noteVisual() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    int staff() const override;
    void setStaff(int staff) override;

    // The reference leads into the event itself, so edits through it change this rest directly,
    // and it must not outlive the event.
    NoteVisual& visual() { return m_visual; }
    const NoteVisual& visual() const { return m_visual; }

private:
    NoteVisual m_visual;
};

} // namespace Scorebase

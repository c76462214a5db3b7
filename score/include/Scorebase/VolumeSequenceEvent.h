#pragma once

#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>
#include <Toneforge/Volume.h>

#include <cstdint>

namespace Scorebase {

// A dynamic mark (ppp to fff, sf) on a staff.
class SCOREBASE_EXPORT VolumeSequenceEvent : public SequenceTrack::Event
{
public:
    // Kept and compared as a number; the score reader gives dynamics 2, the renderer decides what it
    // means.
    enum Align : int32_t { AlignDefault = 0 };

    explicit VolumeSequenceEvent(
        Toneforge::Volume volume = Toneforge::VolumeMf, int staff = 0, Align align = AlignDefault);

    VolumeSequenceEvent* asVolumeEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    bool takesSpaceFromStaff() const override;
    int staff() const override;
    void setStaff(int staff) override;

    Toneforge::Volume volume() const { return m_volume; }
    Align align() const { return m_align; }
    // Marks from mf up stand taller.
    float height() const;

private:
    Toneforge::Volume m_volume;
    int m_staff;
    Align m_align;
};

} // namespace Scorebase

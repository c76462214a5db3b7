#pragma once

#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>

#include <cstdint>

namespace Scorebase {

// A symbol that spans time on a staff, such as a crescendo or diminuendo hairpin.
class SCOREBASE_EXPORT HorizontalVisualSequenceEvent : public SequenceTrack::Event
{
public:
    // Kept and compared as a number; the score reader gives wedges 2, the renderer decides what it
    // means.
    enum Align : int32_t { AlignDefault = 0 };
    // Where along the span a height is asked for.
    enum Point { PointBegin = 0, PointMiddle = 1, PointEnd = 2 };

    explicit HorizontalVisualSequenceEvent(
        MusicalCharacter symbol = CharNone, int staff = 0, Align align = AlignDefault);

    HorizontalVisualSequenceEvent* asHorizontalVisualEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    bool takesSpaceFromStaff() const override;
    int staff() const override;
    void setStaff(int staff) override;

    MusicalCharacter symbol() const { return m_symbol; }
    void setSymbol(MusicalCharacter symbol) { m_symbol = symbol; }
    Align align() const { return m_align; }
    float height() const;
    // A hairpin opens from its point or closes to it; other symbols keep their height.
    float heightAtPoint(Point point) const;
    bool isVolumeWedge() const;

private:
    MusicalCharacter m_symbol;
    int m_staff;
    Align m_align;
};

} // namespace Scorebase

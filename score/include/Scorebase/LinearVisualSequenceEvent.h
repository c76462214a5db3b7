#pragma once

#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>

#include <utility>

namespace Scorebase {

// A symbol at one point of time on a staff: a bar line, a repeat sign or a clef.
class SCOREBASE_EXPORT LinearVisualSequenceEvent : public SequenceTrack::Event
{
public:
    explicit LinearVisualSequenceEvent(MusicalCharacter symbol = CharNone, int staff = 0);

    LinearVisualSequenceEvent* asLinearVisualEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    int staff() const override;
    void setStaff(int staff) override;

    MusicalCharacter symbol() const { return m_symbol; }
    void setSymbol(MusicalCharacter symbol) { m_symbol = symbol; }
    // In layout units.
    float symbolWidth() const;
    // Lower and upper end of the symbol in staff spaces up from the bottom line (the top line is 4).
    std::pair<float, float> symbolYRange() const;

private:
    MusicalCharacter m_symbol;
    int m_staff;
};

} // namespace Scorebase

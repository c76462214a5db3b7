#pragma once

#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/scorebase_export.h>

namespace Scorebase {

// A tempo mark: the tempo section it sets, and the note symbol a renderer draws for its beat unit.
class SCOREBASE_EXPORT TempoSequenceEvent : public SequenceTrack::Event
{
public:
    // A quarter at 100 at the song's start.
    TempoSequenceEvent() = default;
    // Begins where the section does.
    explicit TempoSequenceEvent(const SongTimeStructure::SectionTempo& tempo);

    TempoSequenceEvent* asTempoEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    bool takesSpaceFromStaff() const override;

    const SongTimeStructure::SectionTempo& tempo() const { return m_tempo; }

    bool hasStem() const;
    // Dotted half, dotted quarter and dotted eighth.
    bool hasDot() const;
    MusicalCharacter noteHead() const;
    MusicalCharacter flag() const;

private:
    SongTimeStructure::SectionTempo m_tempo;
};

} // namespace Scorebase

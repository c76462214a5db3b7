#pragma once

#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>

namespace Scorebase {

// A key signature: the number of sharps (negative for flats), and the key before it, so that a change
// to fewer signs can show the cancelled ones.
class SCOREBASE_EXPORT KeySignatureSequenceEvent : public SequenceTrack::Event
{
public:
    explicit KeySignatureSequenceEvent(int fifths = 0, int precedingFifths = 0);

    KeySignatureSequenceEvent* asKeySignatureEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;

    int fifths() const { return m_fifths; }
    void setFifths(int fifths) { m_fifths = fifths; }
    int precedingFifths() const { return m_precedingFifths; }
    // The signs of the key, or the cancelled signs of the key before it when this one has none.
    int totalSignsToRender() const;
    // Layout units per sign.
    static float symbolWidth();
    // Moves the key by the semitones along the circle of fifths, never above 6 sharps; the preceding
    // key stays.
    void transpose(int semitones);

private:
    int m_fifths;
    int m_precedingFifths;
};

} // namespace Scorebase

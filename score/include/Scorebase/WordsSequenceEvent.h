#pragma once

#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/scorebase_export.h>

#include <QString>

#include <cstdint>

namespace Scorebase {

// A text of the score on a staff, such as "dolce" or "rit.".
class SCOREBASE_EXPORT WordsSequenceEvent : public SequenceTrack::Event
{
public:
    enum Justify : int32_t { JustifyMiddle = 0, JustifyLeft = 1, JustifyRight = 2 };

    // The byte form keeps texts of up to this many bytes of UTF-8 and staffs 0 to maxStoredStaff.
    static constexpr int maxStoredBytes = 200;
    static constexpr int maxStoredStaff = 99;

    WordsSequenceEvent() = default;
    WordsSequenceEvent(
        SongTime begin, const QString& words, Justify justify, NoteVisual::InfoPlacement placement, int staff);

    WordsSequenceEvent* asWordsEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;
    bool takesSpaceFromStaff() const override;
    int staff() const override;
    void setStaff(int staff) override;

    const QString& words() const { return m_words; }
    // Changes the kept document too, when the text was read from one.
    void setWords(const QString& text);
    // Changes the event only.
    void append(const QString& text);
    Justify justify() const { return m_justify; }
    NoteVisual::InfoPlacement placement() const { return m_placement; }
    // A text that changes the tempo: "rit.", "accel.", "a tempo", "tempo primo" or "andante" at its
    // start, in any case.
    bool affectsTempo() const;

    // "left", "right" or "middle", exactly so; the fallback for anything else.
    static Justify toJustify(const QString& text, Justify fallback);

private:
    QString m_words;
    int m_staff = 0;
    Justify m_justify = JustifyMiddle;
    NoteVisual::InfoPlacement m_placement = NoteVisual::PlacementNone;
};

} // namespace Scorebase

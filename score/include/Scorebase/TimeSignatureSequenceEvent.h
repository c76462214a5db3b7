#pragma once

#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/TimeSignature.h>
#include <Scorebase/scorebase_export.h>

#include <QString>

#include <memory>

namespace Scorebase {

// A time signature as drawn: its numbers as time-signature digit glyphs, or a common or cut time
// symbol.
class SCOREBASE_EXPORT TimeSignatureSequenceEvent : public SequenceTrack::Event,
                                                    public std::enable_shared_from_this<TimeSignatureSequenceEvent>
{
public:
    // symbol is CharNone for digits, else the common or cut time symbol.
    TimeSignatureSequenceEvent(int beats, int beatType, MusicalCharacter symbol);
    explicit TimeSignatureSequenceEvent(const TimeSignature& signature);

    TimeSignatureSequenceEvent* asTimeSignatureEvent() override;
    std::shared_ptr<SequenceTrack::Event> clone() const override;
    void write(Wirepack::WriteStream& stream) const override;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream) override;
    unsigned int type() const override;
    bool isIdentical(const SequenceTrack::Event& other) const override;
    VisualXRange visualXRange() const override;

    int beats() const { return m_beats; }
    int beatType() const { return m_beatType; }
    const QString& beatsStr() const { return m_beatsStr; }
    const QString& beatTypeStr() const { return m_beatTypeStr; }
    MusicalCharacter symbol() const { return m_symbol; }
    bool hasSymbol() const { return m_symbol != CharNone; }

    // The number in time-signature digit glyphs (U+E080 to U+E089); empty for a negative number,
    // which has no glyphs.
    static QString beatsToStr(int number);

private:
    int m_beats;
    int m_beatType;
    MusicalCharacter m_symbol;
    QString m_beatsStr;
    QString m_beatTypeStr;
};

} // namespace Scorebase

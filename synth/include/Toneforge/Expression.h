#pragma once

#include <Toneforge/toneforge_export.h>
#include <Voicebook/Technique.h>

#include <cstdint>

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Toneforge {

// How a note is played. The score reader fills it from the notation; the instrument picks the sound
// whose expression fits a note's best. Every field is zero for "none", and the score model writes the
// fields directly.
class TONEFORGE_EXPORT Expression
{
public:
    enum SlurBegin : std::uint8_t {
        NoSlur = 0,
        SlurAbove = 1, // a slur begins on this note, drawn above the notes
        SlurBelow = 2, // a slur begins on this note, drawn below the notes
        SlurContinue = 3, // the note lies inside a slur that began earlier
    };
    enum SlurEnd : std::uint8_t { NoSlurEnd = 0, SlurEnds = 1 };
    // The string the note is played on, counted from 1; 0 for none.
    enum String : std::uint8_t { NoString = 0 };
    // The two notes of a two-note tremolo carry start and stop.
    enum TremoloType : std::uint8_t { NoTremolo = 0, TremoloSingle = 1, TremoloStart = 2, TremoloStop = 3 };

    // Articulation codes of the score reader's own, for notes with one and with two hat marks. The
    // other articulation and technical codes are code points of notation symbols.
    static constexpr std::int32_t OneHat = 0x20000;
    static constexpr std::int32_t TwoHats = 0x20001;

    // Trill bits.
    static constexpr std::uint8_t TrillMark = 1;
    static constexpr std::uint8_t TrillWavyContinue = 2;

    std::int32_t articulation = 0;
    std::int32_t technical = 0;
    Voicebook::Technique technique = Voicebook::Technique::none;
    String string = NoString;
    std::uint8_t harmonic = 0; // the score reader stores 1 to 3
    SlurBegin slur = NoSlur;
    SlurEnd slurEnd = NoSlurEnd;
    std::uint8_t tied = 0; // 1 or 2: a tie begins on this note
    std::uint8_t tiedEnd = 0; // 1: a tie ends on this note
    std::uint8_t trill = 0; // TrillMark and TrillWavyContinue bits
    // The number of tremolo strokes. Named apart from tremoloLines(), which reads it.
    std::uint8_t tremoloLineCount = 0;
    TremoloType tremoloType = NoTremolo;

    bool operator==(const Expression&) const = default;

    bool hasArticulation() const { return articulation != 0; }
    bool hasTechnical() const { return technical != 0; }
    bool hasTechnique() const { return technique != Voicebook::Technique::none; }
    bool hasString() const { return string != NoString; }
    bool hasHarmonic() const { return harmonic != 0; }
    bool hasTrill() const { return trill != 0; }
    bool hasTremolo() const { return tremoloLineCount != 0; }

    bool hasSlurBegin() const { return slur == SlurAbove || slur == SlurBelow; }
    bool hasSlurBeginOrContinue() const { return hasSlurBegin() || hasSlurContinue(); }
    bool hasSlurContinue() const { return slur == SlurContinue; }
    bool hasSlurEnd() const { return slurEnd == SlurEnds; }
    bool hasTiedBegin() const { return tied == 1 || tied == 2; }
    bool hasTiedEnd() const { return tiedEnd == 1; }
    bool hasTrillMark() const { return (trill & TrillMark) != 0; }
    bool hasTrillWavyContinue() const { return (trill & TrillWavyContinue) != 0; }

    // One of the hat marks or a tenuto (stem up or down).
    bool hasConnectedArticulation() const;
    // 1 or 2 for the hat codes, else 0.
    int hatCount() const;
    int tremoloLines() const { return tremoloLineCount; }

    // A continuing slur (SlurContinue) stays.
    void removeSlurBegin();
    void removeTiedBegin();
    // Clear one trill bit when the field holds that bit alone or both bits; other values stay.
    void removeTrillMark();
    void removeTrillWavyContinue();
    // Above becomes below and below above (true); any other value stays (false).
    bool swapSlurSide();
    void setCombiningTremolo(int lines, TremoloType type);

    // The stream form: twelve 4-byte items, the tremolo type only when the stream's application data
    // version is 3 or more (48 bytes, else 44). The enclosing format sets that version.
    void write(Wirepack::WriteStream& stream) const;
    // False when the stream ends inside the expression; the fields read before the end keep their
    // values and the others are 0.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);
};

} // namespace Toneforge

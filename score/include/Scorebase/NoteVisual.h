#pragma once

#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/scorebase_export.h>

#include <cstdint>

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

// How one note or rest is drawn, as opposed to how it sounds: staff, head, stem, accidental, beams,
// tuplet marks, slurs, fingerings, string numbers, symbols above, dots and grace marks. A plain
// value without pointers.
struct SCOREBASE_EXPORT NoteVisual
{
    enum Stem : int32_t { StemNone = 0, StemUp = 1, StemDown = 2 };
    enum Accidental : int32_t { AccidentalNone = 0, AccidentalSharp = 1, AccidentalFlat = 2, AccidentalNatural = 3 };
    enum Tuplet : uint8_t { TupletStart = 1, TupletStop = 2, TupletBracket = 4 };
    enum InfoPlacement : uint8_t { PlacementNone = 0, PlacementAbove = 1, PlacementBelow = 2 };
    // An ARGB value as QRgb holds it; 0 is none.
    using Color = uint32_t;

    struct Fingering
    {
        int8_t finger = -1; // -1 is an empty slot
        InfoPlacement placement = PlacementNone;
        Color colour = 0;
    };

    // Note heads and lengths of `shape`; a rest sets restShape on top of its length.
    enum Shape : int32_t {
        ShapeNone = 0,
        Shape64th = 1,
        Shape32nd = 2,
        Shape16th = 3,
        ShapeEighth = 4,
        ShapeQuarter = 5,
        ShapeHalf = 6,
        ShapeWhole = 7,
        ShapeBlackDiamond = 8,
        ShapeWhiteDiamond = 9,
        ShapeX = 10,
    };
    static constexpr int32_t restShape = 0x10000;

    static constexpr int maxFingerings = 5;
    static constexpr int maxStrings = 2;
    static constexpr int maxCharactersAbove = 5;

    NoteVisual();

    // Shape and stem.
    MusicalCharacter shapeCharacter() const;
    // The stem-up flag of an eighth to a 64th, or its stem-down twin; beams are the caller's business.
    MusicalCharacter flagCharacter() const;
    bool hasFlag() const;
    bool hasStem() const;
    bool hasAccidental() const;
    bool isRest() const;
    bool isWideNote() const;
    bool isDiamondShape() const;
    void convertNoteheadToDiamond();
    static const char* stemStr(Stem stem);

    // Beams; level 0 is the outermost (eighth-note) beam, levels run to 7.
    void addBeamBegin(int level);
    void addBeamEnd(int level);
    void removeBeamContinue(int level);
    bool hasBeamBegin(int level) const;
    bool hasBeamContinue(int level) const;
    bool hasBeamEnd(int level) const;
    bool hasBeamForwardHook(int level) const;
    bool hasBeamBackwardHook(int level) const;
    bool hasBeams() const;
    uint8_t partialBeams() const;
    bool allBeamsEnd() const;
    int maxBeamBegin() const;

    void addTupletInfo(Tuplet tuplet);
    bool hasTupletInfo(Tuplet tuplet) const;

    // Fingerings fill the first empty slot; a sixth one is traced and dropped.
    void addFingering(int finger, InfoPlacement placement, Color colour);
    int fingeringCount() const;
    bool hasFingering(int finger) const;
    void clearFingerings();

    // A third string number overwrites the second.
    void addString(int string);
    int stringCount() const;
    void clearStrings();

    // A sixth symbol is dropped.
    void addMusicalCharacterAbove(MusicalCharacter c);
    bool hasMusicalCharacterAbove(MusicalCharacter c) const;
    int musicalCharacterCount() const;

    // The byte form leaves out take, shape, tuplet placement, grace slash, arpeggio, print flag and
    // sounding offset: reading keeps what they held.
    void write(Wirepack::WriteStream& stream) const;
    // False only for a missing or zero version.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    int32_t staff = 0;
    int32_t take = 0; // the number of backups read in the note's measure before it
    bool hasChordNotes = false;
    uint64_t chordBaseId = 0;
    int32_t shape = ShapeNone;
    Stem stem = StemNone;
    Accidental accidental = AccidentalNone;
    int32_t alter = 0;
    // Semitones the note sounds above where it is written: the note's key is the sounding one.
    int32_t soundingOffset = 0;
    int32_t slurBeginNumber = 0;
    int32_t slurEndNumber = 0;
    uint8_t beamBegin = 0;
    uint8_t beamContinue = 0;
    uint8_t beamEnd = 0;
    uint8_t tuplet = 0;
    InfoPlacement tupletPlacement = PlacementNone;
    int32_t tupletActualNotes = 0;
    Fingering fingerings[maxFingerings];
    int16_t strings[maxStrings] = {-1, -1};
    MusicalCharacter charactersAbove[maxCharactersAbove] = {};
    bool dotted = false;
    bool grace = false;
    bool graceSlash = false;
    bool arpeggiate = false;
    bool printObject = true;
};

} // namespace Scorebase

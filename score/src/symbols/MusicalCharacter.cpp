/*
 * Holds the list of music glyphs handed to the renderer, together with small tests and conversions
 * on single characters. The conversions answer CharNone for input they do not know, except
 * fromVolume, which falls back to a dynamic mark. There is no changeable state, so the functions
 * can be called in any order.
 */
#include <Scorebase/MusicalCharacter.h>

#include <cstring>
#include <iterator>

namespace Scorebase {

namespace {

// Glyphs the renderer's font set-up expects in the table although no code of ours names them.
constexpr auto unnamedGlyphE63C = MusicalCharacter(0xE63C);
constexpr auto unnamedOrnamentE56E = MusicalCharacter(0xE56E);

// The list is handed out as a bare pointer without a length, so CharNone has to stay last to mark
// its end. New characters go before it.
constexpr MusicalCharacter characterTable[] = {
    CharFlat,
    CharNatural,
    CharSharp,
    CharTuplet0,
    CharTuplet1,
    CharTuplet2,
    CharTuplet3,
    CharTuplet4,
    CharTuplet5,
    CharTuplet6,
    CharTuplet7,
    CharTuplet8,
    CharTuplet9,
    CharBarlineSingle,
    CharBarlineDouble,
    CharBarlineFinal,
    CharRepeatLeft,
    CharRepeatRight,
    CharBrace,
    unnamedGlyphE63C,
    CharCommonTime,
    CharCutTime,
    CharGClef,
    CharGClefOttavaBassa,
    CharCClef,
    CharFClef,
    CharDrumClef,
    CharRestWhole,
    CharRestHalf,
    CharRestQuarter,
    CharRest8th,
    CharRest16th,
    CharRest32nd,
    CharRest64th,
    CharNoteWhole,
    CharNoteHalfUp,
    CharNoteQuarterUp,
    CharNote8thUp,
    CharNote16thUp,
    CharNoteheadWhole,
    CharNoteheadHalf,
    CharNoteheadBlack,
    CharNoteheadDiamondWhite,
    CharNoteheadDiamondBlack,
    CharNoteheadX,
    CharFlag8thUp,
    CharFlag8thDown,
    CharFlag16thUp,
    CharFlag16thDown,
    CharFlag32ndUp,
    CharFlag32ndDown,
    CharFlag64thUp,
    CharFlag64thDown,
    CharDynamicPPP,
    CharDynamicPP,
    CharDynamicP,
    CharDynamicMP,
    CharDynamicMF,
    CharDynamicF,
    CharDynamicFF,
    CharDynamicFFF,
    CharDynamicSF,
    CharCrescendoHairpin,
    CharDiminuendoHairpin,
    CharAccent,
    CharStaccato,
    CharDownBow,
    CharUpBow,
    CharMarcato,
    CharStaccatissimo,
    CharTenutoAbove,
    CharTenutoBelow,
    CharFermata,
    CharFermataBelow,
    CharTrill,
    unnamedOrnamentE56E,
    CharTremolo1,
    CharTremolo2,
    CharTremolo3,
    CharTremolo4,
    CharTremolo5,
    CharNone,
};

struct RenderHeight
{
    MusicalCharacter character;
    float height;
};

// Only characters whose height differs from 1.0 are listed; characterRenderHeight returns 1.0 for
// the rest.
constexpr RenderHeight renderHeights[] = {{CharAccent, 1.2f}, {CharStaccato, 0.5f}};

} // namespace

// The table is static, so the pointer stays valid and the caller must not free it. Readers stop at
// CharNone.
const MusicalCharacter* musicalCharacters()
{
    return characterTable;
}

float characterRenderHeight(MusicalCharacter c)
{
    for (const RenderHeight& entry : renderHeights) {
        if (entry.character == c)
            return entry.height;
    }
    return 1.0f;
}

bool isBarLineOrRepeat(MusicalCharacter c)
{
    return c == CharBarlineSingle || c == CharBarlineDouble || c == CharRepeatLeft || c == CharRepeatRight;
}

// These are the same five glyphs that the clef table in Clef.cpp maps, so a clef added there has
// to be added here as well.
bool isClef(MusicalCharacter c)
{
    return c == CharGClef || c == CharGClefOttavaBassa || c == CharCClef || c == CharFClef || c == CharDrumClef;
}

bool isHorizontal(MusicalCharacter c)
{
    return c == CharCrescendoHairpin || c == CharDiminuendoHairpin;
}

// Only the X head counts; the diamond heads give false.
bool isRectangularNotehead(MusicalCharacter c)
{
    return c == CharNoteheadX;
}

bool isSmuflIndividualNote(unsigned int c)
{
    // Both ends belong to the range. The argument is a plain number, so codes without a
    // MusicalCharacter name can be tested too.
    return c >= 0xE1D0 && c <= 0xE1E6;
}

MusicalCharacter toCombininTremolo(int strokes)
{
    if (strokes < 1 || strokes > 5)
        return CharNone;
    // The tremolo glyphs have consecutive codes, one per stroke count: 1 gives 0xE220 and 5 gives
    // 0xE224. The check above keeps other counts from reaching unrelated glyphs.
    return MusicalCharacter(0xE21F + strokes);
}

MusicalCharacter toTimeCharacter(const char* text)
{
    // strcmp must not be given a null pointer, so null is answered first. The comparisons are
    // case-sensitive, and "Common" therefore gives CharNone.
    if (!text)
        return CharNone;
    if (std::strcmp(text, "common") == 0)
        return CharCommonTime;
    if (std::strcmp(text, "cut") == 0)
        return CharCutTime;
    return CharNone;
}

MusicalCharacter fromVolume(Toneforge::Volume volume)
{
    switch (volume) {
    case Toneforge::VolumePpp:
        return CharDynamicPPP;
    case Toneforge::VolumePp:
        return CharDynamicPP;
    case Toneforge::VolumeP:
        return CharDynamicP;
    case Toneforge::VolumeMp:
        return CharDynamicMP;
    case Toneforge::VolumeMf:
        return CharDynamicMF;
    case Toneforge::VolumeF:
        return CharDynamicF;
    case Toneforge::VolumeFf:
        return CharDynamicFF;
    case Toneforge::VolumeFff:
        return CharDynamicFFF;
    case Toneforge::VolumeSf:
        return CharDynamicSF;
    // A volume without a case of its own is shown as mf, so the caller gets a drawable dynamic
    // mark and not CharNone.
    default:
        return CharDynamicMF;
    }
}

} // namespace Scorebase

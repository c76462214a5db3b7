#pragma once

#include <Scorebase/scorebase_export.h>
#include <Toneforge/Volume.h>

#include <cstdint>

namespace Scorebase {

// A notation symbol, named by the code point of its glyph in a SMuFL music font; 0 is no symbol.
enum MusicalCharacter : uint32_t {
    CharNone = 0,

    CharFlat = 0x266D,
    CharNatural = 0x266E,
    CharSharp = 0x266F,

    CharTuplet0 = 0xE880,
    CharTuplet1,
    CharTuplet2,
    CharTuplet3,
    CharTuplet4,
    CharTuplet5,
    CharTuplet6,
    CharTuplet7,
    CharTuplet8,
    CharTuplet9,

    CharBarlineSingle = 0x1D100,
    CharBarlineDouble = 0x1D101,
    CharBarlineFinal = 0x1D102,
    CharRepeatLeft = 0x1D106,
    CharRepeatRight = 0x1D107,
    CharBrace = 0xE000,

    CharCommonTime = 0xE08A,
    CharCutTime = 0xE08B,

    CharGClef = 0x1D11E,
    CharGClefOttavaBassa = 0x1D120,
    CharCClef = 0x1D121,
    CharFClef = 0x1D122,
    CharDrumClef = 0x1D125,

    CharRestWhole = 0x1D13B,
    CharRestHalf = 0x1D13C,
    CharRestQuarter = 0x1D13D,
    CharRest8th = 0x1D13E,
    CharRest16th = 0x1D13F,
    CharRest32nd = 0x1D140,
    CharRest64th = 0x1D141,

    CharNoteWhole = 0xE1D2,
    CharNoteHalfUp = 0xE1D3,
    CharNoteQuarterUp = 0xE1D5,
    CharNote8thUp = 0xE1D7,
    CharNote16thUp = 0xE1D9,

    CharNoteheadWhole = 0xE0A2,
    CharNoteheadHalf = 0xE0A3,
    CharNoteheadBlack = 0x1D158,
    CharNoteheadDiamondWhite = 0xE0DE,
    CharNoteheadDiamondBlack = 0xE0DC,
    CharNoteheadX = 0x1D143,

    CharFlag8thUp = 0xE240,
    CharFlag8thDown = 0xE241,
    CharFlag16thUp = 0xE242,
    CharFlag16thDown = 0xE243,
    CharFlag32ndUp = 0xE244,
    CharFlag32ndDown = 0xE245,
    CharFlag64thUp = 0xE246,
    CharFlag64thDown = 0xE247,

    CharDynamicPPP = 0xE52A,
    CharDynamicPP = 0xE52B,
    CharDynamicP = 0xE520,
    CharDynamicMP = 0xE52C,
    CharDynamicMF = 0xE52D,
    CharDynamicF = 0xE522,
    CharDynamicFF = 0xE52F,
    CharDynamicFFF = 0xE530,
    CharDynamicSF = 0xE536,
    CharCrescendoHairpin = 0xE53E,
    CharDiminuendoHairpin = 0xE53F,

    CharAccent = 0x1D17B,
    CharStaccato = 0x1D17C,
    CharDownBow = 0x1D1AA,
    CharUpBow = 0x1D1AB,
    CharMarcato = 0x1D17F,
    CharStaccatissimo = 0x1D17E,
    CharTenutoAbove = 0xE4A4,
    CharTenutoBelow = 0xE4A5,
    CharFermata = 0x1D110,
    CharFermataBelow = 0x1D111,
    CharTrill = 0x1D196,

    CharTremolo1 = 0xE220,
    CharTremolo2 = 0xE221,
    CharTremolo3 = 0xE222,
    CharTremolo4 = 0xE223,
    CharTremolo5 = 0xE224,
};

// Every symbol the score model uses, ending with CharNone.
SCOREBASE_EXPORT const MusicalCharacter* musicalCharacters();

// Height relative to the other symbols: 1.0 but for the accent and the staccato dot.
SCOREBASE_EXPORT float characterRenderHeight(MusicalCharacter c);

// Single and double bar lines and repeat signs; not the final bar line.
SCOREBASE_EXPORT bool isBarLineOrRepeat(MusicalCharacter c);
SCOREBASE_EXPORT bool isClef(MusicalCharacter c);
// A symbol that spans time: the hairpins.
SCOREBASE_EXPORT bool isHorizontal(MusicalCharacter c);
SCOREBASE_EXPORT bool isRectangularNotehead(MusicalCharacter c);
// The SMuFL individual notes U+E1D0 to U+E1E6, without the augmentation dot behind them.
SCOREBASE_EXPORT bool isSmuflIndividualNote(unsigned int c);

// The tremolo of 1 to 5 strokes, else CharNone.
SCOREBASE_EXPORT MusicalCharacter toCombininTremolo(int strokes);
// The time symbols of a score's "common" and "cut" (exactly so), else CharNone.
SCOREBASE_EXPORT MusicalCharacter toTimeCharacter(const char* text);
// The dynamic mark of ppp to fff and sf; every other value, the invalid one included, gives mf.
SCOREBASE_EXPORT MusicalCharacter fromVolume(Toneforge::Volume volume);

} // namespace Scorebase

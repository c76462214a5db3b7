/*
 * Holds how one note or rest is drawn: it maps shape and stem to glyph codes, keeps beams and
 * tuplet marks as bits, and keeps fingerings, strings and signs above the note in small fixed
 * arrays. Each beam level is one bit in three masks, and combinations of the masks tell hooks from
 * full beams. The arrays fill from the front and the first empty slot ends them, so counting and
 * writing depend on there being no gaps. The write and read methods must agree item by item, since
 * the order of the items is all that ties a value to its field.
 */
#include <Scorebase/NoteVisual.h>

#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>

namespace Scorebase {

namespace {

// A level outside 0 to 7 reads as not set, which also keeps the shift inside the mask. For bits
// 0b101, levels 0 and 2 are set and level 1 is not.
bool hasBit(uint8_t bits, int level)
{
    return level >= 0 && level < 8 && (bits >> level) & 1u;
}

void setBit(uint8_t& bits, int level)
{
    if (level >= 0 && level < 8)
        bits = uint8_t(bits | (1u << level));
}

void clearBit(uint8_t& bits, int level)
{
    if (level >= 0 && level < 8)
        bits = uint8_t(bits & ~(1u << level));
}

} // namespace

NoteVisual::NoteVisual() = default;

// Rest shapes are note shapes with the restShape bit added, so one switch serves both. Notes from
// a quarter down to a 64th share the black head; a shape not listed gives CharNone.
MusicalCharacter NoteVisual::shapeCharacter() const
{
    switch (shape) {
    case Shape64th:
    case Shape32nd:
    case Shape16th:
    case ShapeEighth:
    case ShapeQuarter:
        return CharNoteheadBlack;
    case ShapeHalf:
        return CharNoteheadHalf;
    case ShapeWhole:
        return CharNoteheadWhole;
    case ShapeBlackDiamond:
        return CharNoteheadDiamondBlack;
    case ShapeWhiteDiamond:
        return CharNoteheadDiamondWhite;
    case ShapeX:
        return CharNoteheadX;
    case restShape | Shape64th:
        return CharRest64th;
    case restShape | Shape32nd:
        return CharRest32nd;
    case restShape | Shape16th:
        return CharRest16th;
    case restShape | ShapeEighth:
        return CharRest8th;
    case restShape | ShapeQuarter:
        return CharRestQuarter;
    case restShape | ShapeHalf:
        return CharRestHalf;
    case restShape | ShapeWhole:
        return CharRestWhole;
    default:
        return CharNone;
    }
}

// Rests miss these cases because of their restShape bit and get CharNone. Any stem other than
// StemDown, StemNone included, gives the stem-up glyph. Beams play no part here, so a beamed
// eighth still reports its flag.
MusicalCharacter NoteVisual::flagCharacter() const
{
    uint32_t up = 0;
    switch (shape) {
    case ShapeEighth:
        up = CharFlag8thUp;
        break;
    case Shape16th:
        up = CharFlag16thUp;
        break;
    case Shape32nd:
        up = CharFlag32ndUp;
        break;
    case Shape64th:
        up = CharFlag64thUp;
        break;
    default:
        return CharNone;
    }
    // Each stem-down flag follows its stem-up twin.
    return MusicalCharacter(stem == StemDown ? up + 1 : up);
}

bool NoteVisual::hasFlag() const
{
    return flagCharacter() != CharNone;
}

bool NoteVisual::hasStem() const
{
    return stem != StemNone;
}

bool NoteVisual::hasAccidental() const
{
    return accidental != AccidentalNone;
}

bool NoteVisual::isRest() const
{
    return (shape & restShape) != 0;
}

bool NoteVisual::isWideNote() const
{
    return shape == ShapeWhole;
}

bool NoteVisual::isDiamondShape() const
{
    return shape == ShapeBlackDiamond || shape == ShapeWhiteDiamond;
}

// The diamond replaces the duration held in shape, so the note no longer compares equal to a
// quarter or half afterwards. Eighths and shorter notes stay as they are.
void NoteVisual::convertNoteheadToDiamond()
{
    if (shape == ShapeQuarter)
        shape = ShapeBlackDiamond;
    else if (shape == ShapeHalf)
        shape = ShapeWhiteDiamond;
}

const char* NoteVisual::stemStr(Stem stem)
{
    switch (stem) {
    case StemNone:
        return "none";
    case StemUp:
        return "up";
    case StemDown:
        return "down";
    }
    // Reached only by a value outside the enumerators, which a cast from a stream's number can
    // produce.
    return "unknown";
}

void NoteVisual::addBeamBegin(int level)
{
    setBit(beamBegin, level);
}

void NoteVisual::addBeamEnd(int level)
{
    setBit(beamEnd, level);
}

void NoteVisual::removeBeamContinue(int level)
{
    clearBit(beamContinue, level);
}

bool NoteVisual::hasBeamBegin(int level) const
{
    return hasBit(beamBegin, level);
}

bool NoteVisual::hasBeamContinue(int level) const
{
    return hasBit(beamContinue, level);
}

bool NoteVisual::hasBeamEnd(int level) const
{
    return hasBit(beamEnd, level);
}

// A level that begins and ends on the same note is a stub pointing forward, not a beam to the next
// note.
bool NoteVisual::hasBeamForwardHook(int level) const
{
    return hasBit(beamBegin, level) && hasBit(beamEnd, level);
}

// A level that continues and ends on the same note is a stub pointing backward.
bool NoteVisual::hasBeamBackwardHook(int level) const
{
    return hasBit(beamContinue, level) && hasBit(beamEnd, level);
}

bool NoteVisual::hasBeams() const
{
    return beamBegin != 0 || beamContinue != 0 || beamEnd != 0;
}

// Gives the levels for which hasBeamForwardHook is true, as one mask; backward hooks are not in
// it.
uint8_t NoteVisual::partialBeams() const
{
    return beamBegin & beamEnd;
}

// True when at least one level ends and no level begins or continues without also ending. With
// begin 0b01 and end 0b11 nothing is left over, so true; with begin 0b11 and end 0b01 level 1 is
// left, so false.
bool NoteVisual::allBeamsEnd() const
{
    return beamEnd != 0 && ((beamBegin | beamContinue) & ~beamEnd) == 0;
}

// Searches from the top level down, so beamBegin 0b101 gives 2; no beginning beam gives -1.
int NoteVisual::maxBeamBegin() const
{
    for (int level = 7; level >= 0; --level) {
        if (hasBit(beamBegin, level))
            return level;
    }
    return -1;
}

void NoteVisual::addTupletInfo(Tuplet info)
{
    tuplet = uint8_t(tuplet | info);
}

// One shared bit is enough, so a combined mask asks for any of its marks, not all of them.
bool NoteVisual::hasTupletInfo(Tuplet info) const
{
    return (tuplet & info) != 0;
}

// A negative finger marks a free slot, so the finger passed in must be 0 or more, and it must fit
// int8_t. When all slots are taken the fingering is dropped with a trace.
void NoteVisual::addFingering(int finger, InfoPlacement placement, Color colour)
{
    for (Fingering& slot : fingerings) {
        if (slot.finger < 0) {
            slot = {int8_t(finger), placement, colour};
            return;
        }
    }
    Basalt::Trace::error("NoteVisual::addFingering # MaxFingerings reached, could not fit %d", finger);
}

int NoteVisual::fingeringCount() const
{
    for (int i = 0; i < maxFingerings; ++i) {
        if (fingerings[i].finger < 0)
            return i;
    }
    return maxFingerings;
}

bool NoteVisual::hasFingering(int finger) const
{
    for (const Fingering& slot : fingerings) {
        if (int(slot.finger) == finger)
            return true;
    }
    return false;
}

void NoteVisual::clearFingerings()
{
    for (Fingering& slot : fingerings)
        slot = Fingering();
}

// Once the first slot is taken, each further string goes into the second: adding 3, 5 and 6 leaves
// 3 and 6.
void NoteVisual::addString(int string)
{
    if (strings[0] < 0)
        strings[0] = int16_t(string);
    else
        strings[1] = int16_t(string);
}

int NoteVisual::stringCount() const
{
    if (strings[0] < 0)
        return 0;
    return strings[1] < 0 ? 1 : 2;
}

void NoteVisual::clearStrings()
{
    strings[0] = strings[1] = -1;
}

// With all slots taken the character is dropped without a trace.
void NoteVisual::addMusicalCharacterAbove(MusicalCharacter c)
{
    for (MusicalCharacter& slot : charactersAbove) {
        if (slot == CharNone) {
            slot = c;
            return;
        }
    }
}

bool NoteVisual::hasMusicalCharacterAbove(MusicalCharacter c) const
{
    for (MusicalCharacter slot : charactersAbove) {
        if (slot == c)
            return true;
    }
    return false;
}

int NoteVisual::musicalCharacterCount() const
{
    for (int i = 0; i < maxCharactersAbove; ++i) {
        if (charactersAbove[i] == CharNone)
            return i;
    }
    return maxCharactersAbove;
}

void NoteVisual::write(Wirepack::WriteStream& stream) const
{
    stream.write<int32_t>(1); // version
    stream.write<int32_t>(staff);
    stream.write<int32_t>(hasChordNotes ? 1 : 0);
    stream.write<uint64_t>(chordBaseId);
    stream.write<int32_t>(stem);
    stream.write<int32_t>(accidental);
    stream.write<int32_t>(alter);
    stream.write<int32_t>(slurBeginNumber);
    stream.write<int32_t>(slurEndNumber);
    stream.write<uint8_t>(beamBegin);
    stream.write<uint8_t>(beamContinue);
    stream.write<uint8_t>(beamEnd);
    stream.write<uint8_t>(tuplet);
    stream.write<int32_t>(tupletActualNotes);
    // Only the filled fingerings are written, so their count goes ahead of them. The characters
    // above are written as a full array, empty slots included, which makes maxCharactersAbove part
    // of the byte layout.
    const int used = fingeringCount();
    stream.write<uint16_t>(uint16_t(used));
    for (int i = 0; i < used; ++i) {
        stream.write<uint8_t>(uint8_t(fingerings[i].finger));
        stream.write<uint8_t>(fingerings[i].placement);
        stream.write<uint32_t>(fingerings[i].colour);
    }
    stream.write<int16_t>(strings[0]);
    stream.write<int16_t>(strings[1]);
    for (const MusicalCharacter c : charactersAbove)
        stream.write<int32_t>(int32_t(c));
    stream.write<uint8_t>(dotted ? 1 : 0);
    stream.write<uint8_t>(grace ? 1 : 0);
}

// Fails only when the version is missing or 0, and then no field has been changed yet.
bool NoteVisual::read(Wirepack::ReadStream& stream)
{
    bool ok = false;
    const int32_t version = stream.read<int32_t>(&ok);
    if (!ok || version == 0)
        return false;
    // Every other version reads as version 1. Items missing at the end read as 0: the record around
    // the visual learns of a short stream from the items after it.
    staff = stream.read<int32_t>();
    hasChordNotes = stream.read<int32_t>() != 0;
    chordBaseId = stream.read<uint64_t>();
    stem = Stem(stream.read<int32_t>());
    accidental = Accidental(stream.read<int32_t>());
    alter = stream.read<int32_t>();
    slurBeginNumber = stream.read<int32_t>();
    slurEndNumber = stream.read<int32_t>();
    beamBegin = stream.read<uint8_t>();
    beamContinue = stream.read<uint8_t>();
    beamEnd = stream.read<uint8_t>();
    tuplet = stream.read<uint8_t>();
    tupletActualNotes = stream.read<int32_t>();
    // The stream fills only the used slots; without this, older fingerings behind them would still
    // be counted.
    clearFingerings();
    // The bound keeps a larger count in the stream from writing past the array.
    const int used = std::min<int>(stream.read<uint16_t>(), maxFingerings);
    for (int i = 0; i < used; ++i) {
        fingerings[i].finger = int8_t(stream.read<uint8_t>());
        fingerings[i].placement = InfoPlacement(stream.read<uint8_t>());
        fingerings[i].colour = stream.read<uint32_t>();
    }
    strings[0] = stream.read<int16_t>();
    strings[1] = stream.read<int16_t>();
    for (MusicalCharacter& c : charactersAbove)
        c = MusicalCharacter(uint32_t(stream.read<int32_t>()));
    dotted = stream.read<uint8_t>() != 0;
    grace = stream.read<uint8_t>() != 0;
    return true;
}

} // namespace Scorebase

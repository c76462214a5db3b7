/*
 * Pins down the mapping between musical symbols and the values the score code works with: the
 * symbol table, the classification of symbols, and the conversions from volumes, tremolo counts,
 * time names and clefs. Most tests run a table of cases through free functions that keep no state
 * between calls here. Clefs are converted to text and to a symbol and back again, so both
 * directions have to change together. Input that matches nothing yields a defined fallback, such
 * as CharNone, ClefNone or the treble clef for an instrument.
 */
#include <Scorebase/Clef.h>
#include <Scorebase/MusicalCharacter.h>

#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <set>

using namespace Scorebase;

TEST(MusicalCharacter, TableHoldsEightyOneSymbolsThenNone)
{
    const MusicalCharacter* table = musicalCharacters();
    int count = 0;
    std::set<uint32_t> seen;
    // The table carries no length, so CharNone must stay its last entry; without it this loop
    // would read past the end.
    while (table[count] != CharNone) {
        seen.insert(table[count]);
        ++count;
    }
    EXPECT_EQ(count, 81);
    // The set drops duplicates, so a size equal to the count proves that no symbol is listed
    // twice.
    EXPECT_EQ(seen.size(), 81u);
    // These entries fix positions as well as contents: inserting or moving a symbol ahead of one
    // of them fails here even if the total stays right.
    EXPECT_EQ(table[0], 0x266Du);
    EXPECT_EQ(table[19], 0xE63Cu);
    EXPECT_EQ(table[75], 0xE56Eu);
    EXPECT_EQ(table[80], 0xE224u);
}

TEST(MusicalCharacter, Classification)
{
    struct Case
    {
        uint32_t character;
        bool barLineOrRepeat;
        bool clef;
        bool horizontal;
    };
    // Several rows are near misses. 0x1D11F lies between two clefs and 0x1D102 directly after a
    // bar line, yet neither belongs to the group, so a plain range test over the neighbours would
    // be wrong.
    const Case cases[] = {
        {0x1D100, true, false, false},
        {0x1D101, true, false, false},
        {0x1D102, false, false, false},
        {0x1D106, true, false, false},
        {0x1D107, true, false, false},
        {0x1D11E, false, true, false},
        {0x1D11F, false, false, false},
        {0x1D120, false, true, false},
        {0x1D121, false, true, false},
        {0x1D122, false, true, false},
        {0x1D125, false, true, false},
        {0xE53E, false, false, true},
        {0xE53F, false, false, true},
        {0xE536, false, false, false},
        {0, false, false, false},
    };
    for (const Case& c : cases) {
        // The cast allows bare code points in the table, including 0, which must fall into none of
        // the three groups.
        const auto character = MusicalCharacter(c.character);
        EXPECT_EQ(isBarLineOrRepeat(character), c.barLineOrRepeat) << std::hex << c.character;
        EXPECT_EQ(isClef(character), c.clef) << std::hex << c.character;
        EXPECT_EQ(isHorizontal(character), c.horizontal) << std::hex << c.character;
    }
    EXPECT_TRUE(isRectangularNotehead(CharNoteheadX));
    EXPECT_FALSE(isRectangularNotehead(CharNoteheadBlack));
    // Both ends of the range are inclusive: 0xE1D0 and 0xE1E6 are individual notes, and the values
    // directly outside them are not.
    EXPECT_FALSE(isSmuflIndividualNote(0xE1CF));
    EXPECT_TRUE(isSmuflIndividualNote(0xE1D0));
    EXPECT_TRUE(isSmuflIndividualNote(0xE1E6));
    EXPECT_FALSE(isSmuflIndividualNote(0xE1E7));
    EXPECT_FLOAT_EQ(characterRenderHeight(CharAccent), 1.2f);
    EXPECT_FLOAT_EQ(characterRenderHeight(CharStaccato), 0.5f);
    EXPECT_FLOAT_EQ(characterRenderHeight(CharFermata), 1.0f);
}

TEST(MusicalCharacter, Conversions)
{
    // Counts 1 to 5 map to consecutive symbols, 0xE220 + count - 1, so 3 gives 0xE222. Counts
    // outside that range give CharNone.
    EXPECT_EQ(toCombininTremolo(0), CharNone);
    EXPECT_EQ(toCombininTremolo(1), 0xE220u);
    EXPECT_EQ(toCombininTremolo(3), 0xE222u);
    EXPECT_EQ(toCombininTremolo(5), 0xE224u);
    EXPECT_EQ(toCombininTremolo(6), CharNone);

    EXPECT_EQ(toTimeCharacter("common"), 0xE08Au);
    EXPECT_EQ(toTimeCharacter("cut"), 0xE08Bu);
    // The name must match as a whole and in lower case. A longer word, an empty text and a null
    // pointer all give CharNone.
    EXPECT_EQ(toTimeCharacter("Common"), CharNone);
    EXPECT_EQ(toTimeCharacter("commonx"), CharNone);
    EXPECT_EQ(toTimeCharacter(""), CharNone);
    EXPECT_EQ(toTimeCharacter(nullptr), CharNone);

    struct Case
    {
        Toneforge::Volume volume;
        uint32_t character;
    };
    // VolumeInvalid and the out-of-range value -3 both fall back to the symbol of VolumeMf, so a
    // volume that is not known still gets a symbol.
    const Case cases[] = {{Toneforge::VolumePpp, 0xE52A}, {Toneforge::VolumePp, 0xE52B}, {Toneforge::VolumeP, 0xE520},
        {Toneforge::VolumeMp, 0xE52C}, {Toneforge::VolumeMf, 0xE52D}, {Toneforge::VolumeF, 0xE522},
        {Toneforge::VolumeFf, 0xE52F}, {Toneforge::VolumeFff, 0xE530}, {Toneforge::VolumeInvalid, 0xE52D},
        {Toneforge::VolumeSf, 0xE536}, {Toneforge::Volume(-3), 0xE52D}};
    for (const Case& c : cases)
        EXPECT_EQ(fromVolume(c.volume), c.character) << int(c.volume);
}

TEST(Clef, TextsAndSymbols)
{
    struct Case
    {
        Clef clef;
        const char* text;
        uint32_t character;
        int bottomKey;
    };
    const Case cases[] = {
        {ClefNone, "none", 0, 64},
        {ClefTreble, "treble", 0x1D11E, 64},
        {ClefOttavaBassa, "ottavabassa", 0x1D120, 64},
        {ClefAlto, "alto", 0x1D121, 53},
        {ClefBass, "bass", 0x1D122, 43},
        {ClefPercussion, "percussion", 0x1D125, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clefToStr(c.clef), c.text);
        // The text and symbol round trips include ClefNone, which travels as "none" and as
        // character 0.
        EXPECT_EQ(stringToClef(clefToStr(c.clef)), c.clef) << c.text;
        EXPECT_EQ(fromSequenceClef(c.clef), c.character) << c.text;
        EXPECT_EQ(toSequenceClef(MusicalCharacter(c.character)), c.clef) << c.text;
        EXPECT_EQ(clefBottomKey(c.clef), c.bottomKey) << c.text;
    }
    // A value outside the enumeration is treated like ClefNone in both directions, and a symbol
    // that is no clef reads as ClefNone.
    EXPECT_EQ(clefToStr(Clef(9)), "none");
    EXPECT_EQ(fromSequenceClef(Clef(9)), CharNone);
    EXPECT_EQ(toSequenceClef(CharFermata), ClefNone);
}

TEST(Clef, InstrumentsTakeTheirClef)
{
    using Voicebook::Instruments;
    EXPECT_EQ(instrumentClef(Instruments::celloId()), ClefBass);
    EXPECT_EQ(instrumentClef(Instruments::violaId()), ClefAlto);
    EXPECT_EQ(instrumentClef(Instruments::violinId()), ClefTreble);
    EXPECT_EQ(instrumentClef(Instruments::pianoId()), ClefTreble);
    // An id built from the text must find the same clef as the predefined one, and a default id
    // falls back to treble.
    EXPECT_EQ(instrumentClef(Voicebook::InstrumentId("cello")), ClefBass);
    EXPECT_EQ(instrumentClef(Voicebook::InstrumentId()), ClefTreble);
}

TEST(Clef, ReadsScoreNamesInAnyCase)
{
    struct Case
    {
        const char* text;
        Clef clef;
    };
    // The letters G, C and F stand for treble, alto and bass, and case is ignored. The whole text
    // has to match: "gclef" starts with a valid letter and is still ClefNone.
    const Case cases[] = {
        {"TREBLE", ClefTreble},
        {"G", ClefTreble},
        {"g", ClefTreble},
        {"C", ClefAlto},
        {"Alto", ClefAlto},
        {"F", ClefBass},
        {"bass", ClefBass},
        {"OttavaBassa", ClefOttavaBassa},
        {"percussion", ClefPercussion},
        {"gclef", ClefNone},
        {"", ClefNone},
        {"tab", ClefNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringToClef(c.text), c.clef) << c.text;
}

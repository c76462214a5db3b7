/*
 * Checks the instrument table, the fixed identifiers and the technique names through their public
 * functions. The table-driven tests build each range from plain text and a tuning, so they cover
 * the comparison of ids and the conversion of keys to frequencies together. The rest pins down
 * which ids count as strings and that an id function returns one lasting object.
 */
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <cmath>

using Voicebook::InstrumentId;
using Voicebook::Instruments;
using Voicebook::Technique;

TEST(Instruments, RangesOfTheKnownInstruments)
{
    struct Case
    {
        const char* id;
        float a4;
        int lowKey;
        int highKey;
        float lowFrequency;
        float highFrequency;
        float characteristicFrequency;
        Technique technique;
    };
    // The second violin row changes only a4: key 55 lies 14 semitones below 69, so 442 Hz gives
    // about 196.89 instead of 196.0, while the keys and the characteristic frequency stay put.
    // "Violin" is unknown because ids compare byte by byte, case included.
    const Case cases[] = {
        {"viola", 440.0f, 48, 93, 130.81f, 1760.0f, 230.0f, Technique::arco},
        {"violin", 440.0f, 55, 100, 196.0f, 2637.02f, 290.0f, Technique::arco},
        {"violin", 442.0f, 55, 100, 196.89f, 2649.01f, 290.0f, Technique::arco},
        {"cello", 440.0f, 36, 81, 65.41f, 880.0f, 80.0f, Technique::arco},
        {"flute", 440.0f, 60, 96, 261.63f, 2093.0f, 200.0f, Technique::steadyblow},
        {"piano", 440.0f, 21, 108, 27.5f, 4186.01f, 100.0f, Technique::plucked},
        {"acoustic-guitar", 440.0f, 40, 82, 82.41f, 932.33f, 110.0f, Technique::plucked},
        {"classical-guitar", 440.0f, 40, 82, 82.41f, 932.33f, 110.0f, Technique::plucked},
        // Unknown and empty ids get the piano's keys without a technique.
        {"", 440.0f, 21, 108, 27.5f, 4186.01f, 100.0f, Technique::none},
        {"Violin", 440.0f, 21, 108, 27.5f, 4186.01f, 100.0f, Technique::none},
        {"theremin", 440.0f, 21, 108, 27.5f, 4186.01f, 100.0f, Technique::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.a4);
        const auto range = Instruments::getInstrumentRange(InstrumentId(c.id), c.a4);
        EXPECT_EQ(range.lowKey, c.lowKey);
        EXPECT_EQ(range.highKey, c.highKey);
        // The expected frequencies are written to two decimals, so they are compared within a
        // hundredth of a hertz. The characteristic frequency is copied without arithmetic and can
        // be compared exactly.
        EXPECT_NEAR(range.lowFrequency, c.lowFrequency, 0.01f);
        EXPECT_NEAR(range.highFrequency, c.highFrequency, 0.01f);
        EXPECT_EQ(range.characteristicFrequency, c.characteristicFrequency);
        EXPECT_EQ(range.technique, c.technique);
        // The technique column doubles as the known flag. This holds as long as no row of the
        // instrument table has the technique none.
        EXPECT_EQ(Instruments::isKnownInstrument(InstrumentId(c.id)), c.technique != Technique::none);
    }
}

TEST(Instruments, OnlyBowedStringsAreStringInstruments)
{
    struct Case
    {
        // A reference, so the unknown id needs a named object that outlives the loop.
        const InstrumentId& id;
        bool stringInstrument;
    };
    const InstrumentId unknown("double-bass");
    const Case cases[] = {
        {Instruments::violinId(), true},
        {Instruments::violaId(), true},
        {Instruments::celloId(), true},
        {Instruments::acousticGuitarId(), false},
        {Instruments::classicalGuitarId(), false},
        {Instruments::pianoId(), false},
        {Instruments::fluteId(), false},
        {unknown, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Instruments::isStringInstrument(c.id), c.stringInstrument) << c.id.c_str();
}

TEST(Instruments, IdsAreTheSameObjectEveryTime)
{
    // Compares addresses, not text: callers may keep the returned reference.
    EXPECT_EQ(&Instruments::pianoId(), &Instruments::pianoId());
    EXPECT_STREQ(Instruments::pianoId().c_str(), "piano");
    EXPECT_STREQ(Instruments::acousticGuitarId().c_str(), "acoustic-guitar");
    EXPECT_STREQ(Instruments::classicalGuitarId().c_str(), "classical-guitar");
}

TEST(Technique, Names)
{
    struct Case
    {
        Technique technique;
        const char* text;
    };
    // 6 is the first value after steadyblow and 255 the largest a byte can hold; both must fall
    // back to "none".
    const Case cases[] = {
        {Technique::none, "none"},
        {Technique::pizz, "pizz"},
        {Technique::arco, "arco"},
        {Technique::ricochet, "ricochet"},
        {Technique::plucked, "plucked"},
        {Technique::steadyblow, "steadyblow"},
        {Technique(6), "none"},
        {Technique(255), "none"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Voicebook::techniqueToString(c.technique), c.text) << int(c.technique);
    static_assert(sizeof(Technique) == 1);
}

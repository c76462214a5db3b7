/*
 * Checks the conversions between frequency, key number and note name against tables of known
 * values. Keys count semitones with A4 at 69, so the reference pitch passed in is the frequency of
 * key 69, and twelve keys double it. The tables also pin the edges: what comes back for input
 * without a usable pitch, and for keys outside 0 to 127.
 */
#include <Toneforge/NoteOn.h>
#include <Toneforge/NoteStr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Toneforge::NoteNumber;
using Toneforge::NoteOn;

TEST(PitchConversion, FrequencyToKey)
{
    struct Case
    {
        float hz;
        float key;
        int nearestKey;
    };
    // The expected keys follow 69 + 12 * log2(hz / 440): 453.3 Hz lies 0.516 semitones above A4,
    // so the nearest key is 70. Below 1 Hz the formula gives way to -100, while 1 Hz itself still
    // converts to -36.376.
    const Case cases[] = {
        {440.0f, 69.0f, 69},
        {445.0f, 69.19562f, 69},
        {453.3f, 69.51558f, 70},
        {261.6256f, 60.0f, 60},
        {1.0f, -36.37631f, -36},
        {0.999f, -100.0f, -100},
        {0.5f, -100.0f, -100},
        {0.0f, -100.0f, -100},
        {-440.0f, -100.0f, -100},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(NoteOn::frequencyToKeyF(c.hz, 440.0f), c.key, 1e-3) << c.hz;
        EXPECT_EQ(NoteOn::frequencyToKeyI(c.hz, 440.0f), c.nearestKey) << c.hz;
    }
    // Halves round away from zero: a quarter tone above A4 is the next key.
    EXPECT_EQ(NoteOn::frequencyToKeyI(NoteOn::keyToFrequencyF(69.5f, 440.0f) * 1.0001f, 440.0f), 70);
}

TEST(PitchConversion, FrequencyToKeyOfNoFrequencyIsNoKey)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(NoteOn::frequencyToKeyI(nan, 440.0f), -100);
    EXPECT_EQ(NoteOn::frequencyToKeyI(infinity, 440.0f), -100);
    // A zero reference makes the ratio infinite, so it has to end at -100 as an infinite frequency
    // does.
    EXPECT_EQ(NoteOn::frequencyToKeyI(440.0f, 0.0f), -100);
}

TEST(PitchConversion, KeyToFrequency)
{
    struct Case
    {
        float key;
        float hz;
    };
    const Case cases[] = {
        {69.0f, 440.0f},
        {60.0f, 261.6256f},
        {81.0f, 880.0f},
        {0.0f, 8.175799f},
        {21.0f, 27.5f},
        {108.0f, 4186.009f},
    };
    // The keys in the table are whole, so the int, NoteNumber and float forms must agree. The
    // tolerance is relative, because a fixed one would be too loose at 8 Hz or too tight at 4186
    // Hz.
    for (const Case& c : cases) {
        EXPECT_NEAR(NoteOn::keyToFrequencyI(int(c.key), 440.0f), c.hz, c.hz * 1e-6) << c.key;
        EXPECT_NEAR(NoteOn::keyToFrequencyI(NoteNumber(int(c.key)), 440.0f), c.hz, c.hz * 1e-6) << c.key;
        EXPECT_NEAR(NoteOn::keyToFrequencyF(c.key, 440.0f), c.hz, c.hz * 1e-6) << c.key;
    }
    EXPECT_NEAR(NoteOn::keyToFrequencyF(60.5f, 440.0f), 269.2918f, 1e-3);
    EXPECT_NEAR(NoteOn::keyToFrequencyI(69, 442.0f), 442.0f, 1e-4);
    // Round trips stay on the key.
    for (int key = 0; key < 128; ++key)
        EXPECT_EQ(NoteOn::frequencyToKeyI(NoteOn::keyToFrequencyI(key, 440.0f), 440.0f), key);
}

TEST(PitchConversion, Semitones)
{
    EXPECT_NEAR(NoteOn::semitoneMultiplier(), 1.0594631f, 1e-7);
    EXPECT_NEAR(NoteOn::semitoneMultiplier(12.0f), 2.0f, 1e-6);
    EXPECT_NEAR(NoteOn::semitoneMultiplier(-12.0f), 0.5f, 1e-6);
    EXPECT_NEAR(NoteOn::multiplierToSemitones(1.5f), 7.01955f, 1e-4);
    EXPECT_NEAR(NoteOn::multiplierToSemitones(2.0f), 12.0f, 1e-5);
    // Compared exactly, since subtracting two infinities for a tolerance gives NaN.
    EXPECT_EQ(NoteOn::multiplierToSemitones(0.0f), -std::numeric_limits<float>::infinity());
}

TEST(PitchConversion, KeyToNoteName)
{
    struct Case
    {
        int key;
        const char* name;
    };
    // The name depends on the key modulo 12, wrapped upwards for negative keys: -76 + 84 = 8 is
    // G#, where a plain % would give -4.
    const Case cases[] = {
        {60, "C"}, {61, "C#"}, {69, "A"}, {70, "A#"}, {71, "B"}, {59, "B"}, {0, "C"}, {127, "G"}, {-75, "A"}, {-1, "B"},
        {-76, "G#"}, {-1000, "G#"}, // every key has a name, however low
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteOn::keyToNoteName(c.key), QString::fromLatin1(c.name)) << c.key;
}

TEST(PitchConversion, NoteNumberToString)
{
    struct Case
    {
        int key;
        const char* text;
    };
    // The octave is key / 12 - 1, so 60 is C4 and 11 is still B-1. Out-of-range keys take the text
    // of the nearest end, 0 or 127.
    const Case cases[] = {
        {60, "C4"},
        {69, "A4"},
        {70, "A#4"},
        {0, "C-1"},
        {11, "B-1"},
        {127, "G9"},
        {-5, "C-1"},
        {200, "G9"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Toneforge::noteNumberToString(NoteNumber(c.key)).c_str(), c.text) << c.key;
}

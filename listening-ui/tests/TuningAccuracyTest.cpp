/*
 * Checks the two models that turn a frequency and a reference into a target key and an offset from
 * it in semitones. The chromatic model aims at the nearest whole key, the other at the nearest key
 * of its list. putPitch stores the result that the getters then report. The cases dwell on ties,
 * silence, empty lists and broken numbers.
 */
#include <HearkenUI/TuningAccuracyChromatic.h>
#include <HearkenUI/TuningAccuracyFixedNotes.h>

#include <Toneforge/NoteOn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace HearkenUI;

namespace {

// A frequency for which the key conversion gives exactly the fractional key, found among the floats
// next to the ideal one.
std::optional<float> frequencyForKey(float key, float a4)
{
    float f = a4 * std::pow(2.0f, (key - 69.0f) / 12.0f);
    // Goes 400 floats below the ideal value, so that the 800 steps upwards search both sides of
    // it.
    for (int i = 0; i < 400; ++i)
        f = std::nextafter(f, 0.0f);
    for (int i = 0; i < 800; ++i) {
        // The exact comparison is meant: a key a hair off the half would have one nearest
        // neighbour and test no tie.
        if (Toneforge::NoteOn::frequencyToKeyF(f, a4) == key)
            return f;
        f = std::nextafter(f, 1e9f);
    }
    return std::nullopt;
}

struct Case
{
    const char* name;
    float frequency;
    float a4;
    int key;
    float offset;
};

TEST(TuningAccuracy, ChromaticAimsAtTheNearestKey)
{
    const std::optional<float> halfway = frequencyForKey(69.5f, 440.0f);
    ASSERT_TRUE(halfway.has_value());
    // 460 Hz is key 69.77, so the aim is 70 with an offset of -0.23. Silence gives key -100 with
    // offset 0.
    const std::vector<Case> cases = {
        {"in tune", 440.0f, 440.0f, 69, 0.0f},
        {"sharp", 452.0f, 440.0f, 69, 0.4657f},
        {"flat of the next", 460.0f, 440.0f, 70, -0.2302f},
        {"halfway goes up", *halfway, 440.0f, 70, -0.5f},
        {"another reference", 442.0f, 442.0f, 69, 0.0f},
        {"silence", 0.0f, 440.0f, -100, 0.0f},
    };
    for (const Case& c : cases) {
        TuningAccuracyChromatic model;
        model.putPitch(c.frequency, c.a4);
        EXPECT_EQ(model.key(), c.key) << c.name;
        EXPECT_NEAR(model.offsetSemitones(), c.offset, 1e-3) << c.name;
    }
}

TEST(TuningAccuracy, FixedNotesAimAtTheNearestListedKeyAndTheFirstWinsATie)
{
    const std::optional<float> halfway = frequencyForKey(42.5f, 440.0f);
    ASSERT_TRUE(halfway.has_value());
    // 100 Hz is key 43.35: 1.65 below 45 but 3.35 above 40. Key 42.5 is 2.5 from both, and 40 is
    // listed first. The offset may exceed half a semitone; only the clamped one is limited.
    const std::vector<Case> cases = {
        {"between strings", 100.0f, 440.0f, 45, -1.6500f},
        {"halfway between 40 and 45", *halfway, 440.0f, 40, 2.5f},
        {"above the top string", 440.0f, 440.0f, 55, 14.0f},
    };
    for (const Case& c : cases) {
        TuningAccuracyFixedNotes model(40, 45, 50, 55);
        model.putPitch(c.frequency, c.a4);
        EXPECT_EQ(model.key(), c.key) << c.name;
        EXPECT_NEAR(model.offsetSemitones(), c.offset, 1e-3) << c.name;
    }
    TuningAccuracyFixedNotes model(40, 45, 50, 55);
    model.putPitch(100.0f, 440.0f);
    EXPECT_EQ(model.indexOfKeyInVector(), 1);
    EXPECT_FLOAT_EQ(model.offsetSemitonesClamped(), -0.5f);
}

TEST(TuningAccuracy, FixedNotesFindTheFirstOfDuplicatesAndNothingInAnEmptyList)
{
    TuningAccuracyFixedNotes duplicates(std::vector<int>{50, 45, 45});
    duplicates.putPitch(110.0f, 440.0f);
    EXPECT_EQ(duplicates.key(), 45);
    EXPECT_EQ(duplicates.indexOfKeyInVector(), 1);

    TuningAccuracyFixedNotes empty(std::vector<int>{});
    empty.putPitch(440.0f, 440.0f);
    EXPECT_EQ(empty.key(), 0);
    // With no key to aim at the key stays 0, so the offset is the whole key number, 69 for 440 Hz.
    EXPECT_FLOAT_EQ(empty.offsetSemitones(), 69.0f);
    EXPECT_EQ(empty.indexOfKeyInVector(), -1);
    EXPECT_FLOAT_EQ(empty.offsetSemitonesClamped(), 0.5f);
}

TEST(TuningAccuracy, CopiesCarryTheStateAndABrokenFrequencyGivesNoKey)
{
    TuningAccuracyFixedNotes original(std::vector<int>{40, 45});
    original.putPitch(110.0f, 440.0f);
    TuningAccuracyFixedNotes copy = original;
    EXPECT_EQ(copy.key(), 45);
    EXPECT_EQ(copy.keys(), original.keys());
    // Starts with an empty list, so both the keys and the last result must come from the
    // assignment.
    TuningAccuracyFixedNotes assigned(std::vector<int>{});
    assigned = original;
    EXPECT_EQ(assigned.indexOfKeyInVector(), 1);

    TuningAccuracyChromatic model;
    model.putPitch(std::numeric_limits<float>::quiet_NaN(), 440.0f);
    EXPECT_EQ(model.key(), 0);
    // Clamping does not remove a NaN, so users of the clamped offset can still receive one.
    EXPECT_TRUE(std::isnan(model.offsetSemitonesClamped()));
    model.putPitch(std::numeric_limits<float>::infinity(), 440.0f);
    EXPECT_EQ(model.key(), 0);
}

} // namespace

/*
 * Feeds constant levels to LevelProblemDetector and checks its two states, long silence and
 * overload. Time is measured in processed samples, not by a clock, so the sample rate is set first
 * and seconds become sample counts. Silence needs ten unbroken seconds, while overload begins with
 * one loud sample and then runs out.
 */
#include <Signalry/LevelProblemDetector.h>

#include <KorvTest/AllocationCounter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Signalry::LevelProblemDetector;

namespace {

constexpr float sampleRate = 1000.0f; // small rate: seconds are cheap to feed

// Feeds blocks of 100 samples, 0.1 s each, so 9.9 s are 99 blocks and 0 s feeds nothing. Rounding
// keeps a float product just under a whole number from losing a block.
void feed(LevelProblemDetector& detector, float value, float seconds)
{
    const std::vector<float> block(100, value);
    for (int i = 0; i < int(std::lround(seconds * sampleRate / 100.0f)); ++i)
        detector.process(block.data(), int(block.size()));
}

// Turns decibels into a linear level: -60 gives 0.001.
float db(float value)
{
    return std::pow(10.0f, value / 20.0f);
}

} // namespace

TEST(LevelProblemDetectorTest, LongSilenceAfterTenSecondsBelowTheThreshold)
{
    struct Case
    {
        float level;
        float seconds;
        bool silence;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Exactly ten seconds are enough, -70 dB is still silent but -69 dB is not, and NaN counts as
    // silence.
    const Case cases[] = {
        {0.0f, 9.9f, false}, {0.0f, 10.0f, true}, {db(-70.0f), 12.0f, true},
        {db(-69.0f), 12.0f, false}, {nan, 10.0f, true},
    };
    for (const Case& c : cases) {
        LevelProblemDetector detector;
        detector.setSampleRate(sampleRate);
        feed(detector, c.level, c.seconds);
        EXPECT_EQ(detector.isLongSilence(), c.silence) << c.level << " for " << c.seconds;
    }
}

TEST(LevelProblemDetectorTest, OneSoundingSampleRestartsTheSilence)
{
    LevelProblemDetector detector;
    detector.setSampleRate(sampleRate);
    feed(detector, 0.0f, 11.0f);
    EXPECT_TRUE(detector.isLongSilence());
    // Negative, so the detector has to judge the magnitude and not the signed value.
    const float one = -db(-60.0f);
    detector.process(&one, 1);
    EXPECT_FALSE(detector.isLongSilence());
    feed(detector, 0.0f, 9.0f);
    EXPECT_FALSE(detector.isLongSilence());
    feed(detector, 0.0f, 1.0f);
    EXPECT_TRUE(detector.isLongSilence());
}

TEST(LevelProblemDetectorTest, OverloadHoldsForTwoSecondsAfterALoudSample)
{
    struct Case
    {
        float peak;
        float after;
        bool overload;
    };
    // The limit lies between -0.2 dB (0.977) and -0.1 dB (0.989). The hold is over at exactly 2 s,
    // and infinity does not start it.
    const Case cases[] = {
        {1.0f, 0.0f, true}, {-1.0f, 1.9f, true}, {1.0f, 2.0f, false},
        {db(-0.1f), 1.0f, true}, {db(-0.2f), 0.0f, false},
        {std::numeric_limits<float>::infinity(), 0.0f, false},
    };
    for (const Case& c : cases) {
        LevelProblemDetector detector;
        detector.setSampleRate(sampleRate);
        feed(detector, 0.1f, 1.0f);
        EXPECT_FALSE(detector.isOverload());
        detector.process(&c.peak, 1);
        feed(detector, 0.1f, c.after);
        EXPECT_EQ(detector.isOverload(), c.overload) << c.peak << " then " << c.after << " s";
    }
}

TEST(LevelProblemDetectorTest, ProcessAllocatesNothing)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs the sanitizer build";
    LevelProblemDetector detector;
    detector.setSampleRate(sampleRate);
    const std::vector<float> block(256, 1.0f);
    KorvTest::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        detector.process(block.data(), 256);
    EXPECT_TRUE(detector.isOverload());
    EXPECT_EQ(counter.count(), 0);
}

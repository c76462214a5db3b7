/*
 * Tests the generator's repeatability, ranges and spread, and RectT's edges. Apart from the
 * randomSeed test, the generators have fixed seeds, so the statistical checks give the same
 * outcome on each run.
 */
#include <Mathic/RandomUniform.h>
#include <Mathic/RectT.h>

#include <gtest/gtest.h>

#include <set>

using Mathic::RandomUniform;

TEST(RandomUniform, SameSeedGivesSameSequence)
{
    RandomUniform first(12345);
    RandomUniform second(12345);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(first.next64(), second.next64());
}

TEST(RandomUniform, CopyRepeatsTheSequence)
{
    RandomUniform source(7);
    // Moves the source on first, so a copy that merely started again from the seed would fail.
    source.next64();
    RandomUniform copy = source;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(source.rand11(), copy.rand11());
}

TEST(RandomUniform, DrawsStayInTheirRanges)
{
    RandomUniform random(99);
    for (int i = 0; i < 10000; ++i) {
        const float symmetric = random.rand11();
        ASSERT_GE(symmetric, -1.0f);
        ASSERT_LE(symmetric, 1.0f);
        const float jump = random.randXX(2.5f);
        ASSERT_GE(jump, -2.5f);
        ASSERT_LE(jump, 2.5f);
        const int index = random.rand0X(7);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 7);
        const float between = random.randMinMax(0.7f, 1.2f);
        ASSERT_GE(between, 0.7f);
        ASSERT_LE(between, 1.2f);
        // The small excess allows for float rounding in the two components and in length().
        ASSERT_LE(random.randVecInCircle(3.0f).length(), 3.0001f);
    }
    EXPECT_EQ(random.rand0X(0), 0);
    EXPECT_EQ(random.rand0X(-5), 0);
}

TEST(RandomUniform, IndexDrawsReachEveryValue)
{
    RandomUniform random(3);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(random.rand0X(5));
    EXPECT_EQ(seen.size(), 5u);
}

TEST(RandomUniform, SymmetricDrawsAreCentred)
{
    RandomUniform random(11);
    double sum = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i)
        sum += random.rand11();
    // The mean of 100000 such draws has a standard deviation of about 0.0018, so 0.01 is over five
    // times that.
    EXPECT_NEAR(sum / draws, 0.0, 0.01);
}

TEST(RandomUniform, RandomSeedsDiffer)
{
    // The counter differs between the two calls and splitMix64 is one-to-one, so equal seeds
    // cannot occur here.
    EXPECT_NE(RandomUniform::randomSeed(), RandomUniform::randomSeed());
}

TEST(RectT, EdgesAndContainment)
{
    const Mathic::Rectf rect(1, 2, 10, 4);
    EXPECT_EQ(rect.right(), 11);
    EXPECT_EQ(rect.bottom(), 6);
    EXPECT_TRUE(rect.contains({1, 2}));
    // x = 11 is the right edge, 1 + 10, and lies outside.
    EXPECT_FALSE(rect.contains({11, 2}));
}

/*
 * Checks the fixed-point conversion of TimeStamp, the advance of its clock across a real sleep,
 * and the early return of sleep for zero and negative times.
 */
#include <Basalt/Sleep.h>
#include <Basalt/TimeStamp.h>

#include <gtest/gtest.h>

using Basalt::TimeStamp;

TEST(TimeStamp, CountsInUnitsOfTwoToTheMinus24Seconds)
{
    EXPECT_EQ(TimeStamp::fromSecondsD(1.0).value(), 16777216);
    // 8388608 is 2^23, half of the 16777216 units in a second.
    EXPECT_DOUBLE_EQ(TimeStamp(8388608).toSecondsD(), 0.5);
    EXPECT_TRUE(TimeStamp().isZero());
}

TEST(TimeStamp, CurrentTimeIsMonotonicAndAboveZero)
{
    const TimeStamp first = TimeStamp::currentTime();
    Basalt::sleep(20);
    const TimeStamp second = TimeStamp::currentTime();
    EXPECT_GT(first, TimeStamp());
    EXPECT_GT(second, first);
    EXPECT_GE(first.sinceSecondsD(), 0.019);
}

TEST(Sleep, ZeroAndNegativeReturnAtOnce)
{
    const TimeStamp start = TimeStamp::currentTime();
    Basalt::sleep(0);
    Basalt::sleep(-100);
    EXPECT_LT(start.sinceSecondsD(), 0.05);
}

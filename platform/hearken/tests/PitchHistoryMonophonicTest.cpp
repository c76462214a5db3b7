/*
 * Advances the history's clock by hand and checks which estimates remain, their order and stamps,
 * and that the signal fires once per insertion.
 */
#include <Hearken/PitchHistoryMonophonic.h>

#include <gtest/gtest.h>

using namespace Hearken;

TEST(PitchHistoryMonophonicTest, KeepsTheRecentEstimatesInOrderAndSignalsEach)
{
    PitchHistoryMonophonic history;
    EXPECT_TRUE(history.isEmpty());
    EXPECT_FALSE(history.back().isVoiced()); // the displays rely on this
    EXPECT_FALSE(history.get(0).isVoiced());

    int added = 0;
    QObject::connect(&history, &PitchHistoryMonophonic::estimateAdded, [&] { ++added; });
    // Set before the first insertion, because addEstimate prunes with the duration it finds at
    // that moment.
    history.duration = 2.0;
    for (int i = 0; i < 5; ++i) {
        history.currentTime = Basalt::TimeStamp::fromSecondsD(100.0 + i);
        PitchEstimate e;
        e.frequency = 440.0f + float(i);
        history.addEstimate(e);
    }
    EXPECT_EQ(added, 5);
    // Seconds 102 to 104 are within two seconds of the newest.
    ASSERT_EQ(history.size(), 3u);
    // Estimate i has 440 + i Hz at 100 + i seconds, so the survivors, 2 to 4, read 442 to 444.
    EXPECT_EQ(history.get(0).frequency, 442.0f);
    EXPECT_EQ(history.back().frequency, 444.0f);
    EXPECT_EQ(history.back().timeStamp, Basalt::TimeStamp::fromSecondsD(104.0));
    float previous = 0.0f;
    for (const PitchEstimate& e : history) {
        EXPECT_GT(e.frequency, previous);
        previous = e.frequency;
    }
}

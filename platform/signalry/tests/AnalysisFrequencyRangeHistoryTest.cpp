/*
 * Checks which ranges AnalysisFrequencyRangeHistory reports for a given time and what it discards
 * when full. The first test runs a table of lookups over one history, and the second fills a small
 * history past both of its limits. Each range belongs to the sample opened by the latest
 * toNextSample() call.
 */
#include <Signalry/AnalysisFrequencyRangeHistory.h>

#include <gtest/gtest.h>

using Signalry::AnalysisFrequencyRangeHistory;
using Range = AnalysisFrequencyRangeHistory::FrequencyRange;

namespace {

TEST(AnalysisFrequencyRangeHistory, GivesTheRangesInForceAtATimeSeenThroughTheDelay)
{
    AnalysisFrequencyRangeHistory history;
    history.toNextSample(1.0);
    history.addFrequencyRange({0, 0, 430.0f, 450.0f});
    history.addFrequencyRange({2, 1, 860.0f, 900.0f});
    history.toNextSample(2.0);
    history.addFrequencyRange({3, 0, 430.0f, 450.0f});
    // This sample stays empty, so a lookup at 7.0 must give no ranges instead of falling back to
    // the second sample.
    history.toNextSample(3.0);

    struct Case
    {
        const char* name;
        float delay;
        double time;
        std::vector<Range> expected;
    };
    const Case cases[] = {
        {"before the first sample", 0.0f, 0.5, {}},
        {"at the first sample", 0.0f, 1.0, {{0, 0, 430.0f, 450.0f}, {2, 1, 860.0f, 900.0f}}},
        {"between samples", 0.0f, 1.9, {{0, 0, 430.0f, 450.0f}, {2, 1, 860.0f, 900.0f}}},
        {"the second sample", 0.0f, 2.5, {{3, 0, 430.0f, 450.0f}}},
        {"a sample without ranges", 0.0f, 7.0, {}},
        {"the delay looks back", 0.25f, 2.1, {{0, 0, 430.0f, 450.0f}, {2, 1, 860.0f, 900.0f}}},
        {"the delay at a sample's edge", 0.5f, 2.5, {{3, 0, 430.0f, 450.0f}}},
    };
    for (const Case& c : cases) {
        // The delay is subtracted from the time: 2.1 with 0.25 looks at 1.85, still the first
        // sample, while 2.5 with 0.5 looks at exactly 2.0, which already belongs to the second.
        history.setDelay(c.delay);
        EXPECT_EQ(history.rangesAt(c.time), c.expected) << c.name;
    }
    EXPECT_EQ(history.sampleCount(), 3);
}

TEST(AnalysisFrequencyRangeHistory, KeepsWhatFitsAndOverwritesTheOldest)
{
    // Room for three samples and four ranges.
    AnalysisFrequencyRangeHistory history(3, 4);
    history.addFrequencyRange({9, 9, 1.0f, 2.0f}); // no sample open yet: dropped
    for (int second = 0; second < 4; ++second) {
        history.toNextSample(double(second));
        history.addFrequencyRange({second, 0, 100.0f, 110.0f});
    }
    // Four samples, at 0 to 3, in room for three leave those at 1, 2 and 3.
    EXPECT_EQ(history.sampleCount(), 3);
    EXPECT_TRUE(history.rangesAt(0.5).empty()) << "the first sample has been overwritten";
    EXPECT_EQ(history.rangesAt(1.5), (std::vector<Range>{{1, 0, 100.0f, 110.0f}}));

    // A sample of six ranges keeps the first four, and the ranges it took are lost to the others.
    history.toNextSample(4.0);
    for (int i = 0; i < 6; ++i)
        history.addFrequencyRange({i, 0, 200.0f, 210.0f});
    const std::vector<Range> ranges = history.rangesAt(4.0);
    // Must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges.back().age, 3);
    // Time 3.5 would fall to the sample at 3, whose range was overwritten; a sample that lost its
    // ranges no longer counts either.
    EXPECT_TRUE(history.rangesAt(3.5).empty());
    EXPECT_EQ(history.sampleCount(), 1);
}

} // namespace

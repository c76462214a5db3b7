/*
 * Covers the value types for musical time: positions made of a bar and sixteenths, time signatures
 * and beat units. Positions are stored in sixteenths but written and read in quarters, so the text
 * tests involve a factor of four. Comparison looks at the bar first and never carries surplus
 * sixteenths into the next bar. The lengths of a signature are whole numbers and are available
 * even for signatures that do not count as valid.
 */
#include <Scorebase/BeatUnit.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/TimeSignature.h>

#include <gtest/gtest.h>

#include <limits>

using Scorebase::SongTime;
using Scorebase::TimeSignature;

TEST(SongTime, TextFormIsBarAndQuarters)
{
    // Two sixteenths are 2 / 4 = 0.5 quarters, printed with three decimals; the bar is counted
    // from 0.
    EXPECT_STREQ(SongTime(1, 2.0f).toString().c_str(), "1:0.500");
    EXPECT_STREQ(SongTime(2, 6.0f).toString().c_str(), "2:1.500");
    EXPECT_STREQ(SongTime().toString().c_str(), "0:0.000");

    // Starts from different values, so a successful read has to replace both fields.
    SongTime back(7, 7.0f);
    ASSERT_TRUE(back.fromString(SongTime(1, 2.0f).toString().c_str()));
    EXPECT_EQ(back, SongTime(1, 2.0f));
}

TEST(SongTime, FromStringNeedsTwoConvertibleParts)
{
    struct Case
    {
        const char* text;
        bool result;
        SongTime expected;
    };
    // A position that none of the texts describes, which shows whether a failed read has left the
    // object alone.
    const SongTime before(9, 9.0f);
    const Case cases[] = {
        {"2:1.5", true, SongTime(2, 6.0f)},
        {"2:x", false, SongTime(2, 0.0f)}, // both fields are assigned even when one fails
        {":4", false, SongTime(0, 16.0f)}, // an empty part is a part that does not convert
        {"1:2:3", false, before}, // not two parts: unchanged
        {"3", false, before},
        {"", false, before},
    };
    for (const Case& c : cases) {
        SongTime t = before;
        EXPECT_EQ(t.fromString(c.text), c.result) << c.text;
        EXPECT_EQ(t, c.expected) << c.text;
    }
}

TEST(SongTime, OrdersByBarThenSixteenth)
{
    EXPECT_LT(SongTime(1, 15.9f), SongTime(2, 0.0f));
    EXPECT_LT(SongTime(2, 100.0f), SongTime(3, 0.0f)); // a sixteenth beyond the bar stays in its bar
    EXPECT_LT(SongTime(2, 1.0f), SongTime(2, 1.5f));
    EXPECT_EQ(SongTime(2, 0.0f), SongTime(2, 0.0f));
    EXPECT_NE(SongTime(2, 0.0f), SongTime(2, 0.001f));

    const SongTime t(2, 3.0f);
    // Both positions must be in the same bar; equal sixteenths one bar apart are not close.
    EXPECT_TRUE(t.close(SongTime(2, 3.4f), 0.5f));
    EXPECT_FALSE(t.close(SongTime(2, 3.5f), 0.5f)); // strictly less than the tolerance
    EXPECT_FALSE(t.close(SongTime(3, 3.0f), 0.5f));
}

TEST(SongTime, QuarterHelpers)
{
    EXPECT_FLOAT_EQ(SongTime(0, 6.0f).quarter(), 1.5f);
    // 7.9 / 4 is 1.975, and the fraction is cut off rather than rounded.
    EXPECT_EQ(SongTime(0, 7.9f).wholeQuarters(), 1);
    EXPECT_EQ(SongTime(0, 1e30f).wholeQuarters(), std::numeric_limits<int>::max()); // no overflowing cast
    EXPECT_EQ(SongTime::makeQuaters(3, 1.5f), SongTime(3, 6.0f));
}

TEST(TimeSignature, LengthsAndValidity)
{
    struct Case
    {
        int beats;
        int beatType;
        int sixteenths;
        int quarters;
        bool valid;
    };
    // The length is beats * 16 / beatType, and the quarters are that length divided by 4 without
    // the remainder: 5/8 gives 10 sixteenths and 2 quarters. Zero beats and the beat types 0, 1
    // and 16 are invalid, though 7/16 still reports its 7 sixteenths.
    const Case cases[] = {
        {4, 4, 16, 4, true}, {3, 4, 12, 3, true}, {6, 8, 12, 3, true}, {2, 2, 16, 4, true}, {5, 8, 10, 2, true},
        {3, 8, 6, 1, true}, {7, 16, 7, 1, false}, {3, 16, 3, 0, false}, {0, 4, 0, 0, false}, {4, 1, 64, 16, false},
        {4, 0, 0, 0, false}, // no beat type: no length, no division
    };
    for (const Case& c : cases) {
        const TimeSignature signature(c.beats, c.beatType);
        EXPECT_EQ(signature.sixteenths(), c.sixteenths) << c.beats << "/" << c.beatType;
        EXPECT_EQ(signature.quarters(), c.quarters) << c.beats << "/" << c.beatType;
        EXPECT_EQ(signature.valid(), c.valid) << c.beats << "/" << c.beatType;
    }
    EXPECT_EQ(TimeSignature(), TimeSignature(4, 4));
    // Equality compares both numbers, so the same count of beats is not enough.
    EXPECT_NE(TimeSignature(3, 4), TimeSignature(3, 8));
    EXPECT_STREQ(TimeSignature(6, 8).toString().c_str(), "6/8");
}

TEST(BeatUnit, OnlyOneToSixAreUnits)
{
    // The values on either side of the range, 0 and 7, are rejected, as is a negative one.
    EXPECT_FALSE(Scorebase::isValidBeatUnit(Scorebase::BeatUnitNone));
    EXPECT_TRUE(Scorebase::isValidBeatUnit(Scorebase::BeatUnitHalf));
    EXPECT_TRUE(Scorebase::isValidBeatUnit(Scorebase::BeatUnitDottedEighth));
    EXPECT_FALSE(Scorebase::isValidBeatUnit(Scorebase::BeatUnit(7)));
    EXPECT_FALSE(Scorebase::isValidBeatUnit(Scorebase::BeatUnit(-1)));
}

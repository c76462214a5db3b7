#include <Widgetry/IntIdToStr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using Widgetry::intIdToStr;

TEST(IntIdToStr, WritesTheWholeRangeInDecimal)
{
    struct Case
    {
        uint64_t id;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        // Identifiers of a part read later than the first carry the part index in the high word.
        {(uint64_t(1) << 32) + 1, "4294967297"},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(intIdToStr(c.id).c_str(), c.text) << c.text;
}

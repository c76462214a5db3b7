/*
 * Pins down how a curve made of points is evaluated and how it is stored. The first tests cover
 * the values between, at and beyond the points and the empty curve; the others cover the stream
 * form, first in a round trip and then with damaged bytes. A failed read must report its reason as
 * an error trace and leave the curve untouched.
 */
#include "LayerTestSupport.h"

#include <Tonemath/Math/Mapping1D.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <limits>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Mapping = Tonemath::Math::Mapping1D<float>;

namespace {

TEST(Mapping1D, InterpolatesLinearlyBetweenPointsAndHoldsBeyondThem)
{
    const Mapping falling{{100.0f, 1.0f}, {1000.0f, 0.0f}};
    const Mapping threePoints{{100.0f, 1.0f}, {1000.0f, 0.2f}, {2000.0f, 0.8f}};
    const Mapping equalNeighbours{{100.0f, 1.0f}, {100.0f, 5.0f}, {200.0f, 0.0f}};
    // The points are 6.0e38 apart, more than the float maximum of about 3.4e38. Computed in float,
    // the distance would be infinite and the share 0, giving 0 instead of 0.5.
    const Mapping extreme{{-3.0e38f, 0.0f}, {3.0e38f, 1.0f}};
    struct Case
    {
        const Mapping& mapping;
        float x;
        float expected;
    };
    const Mapping single{{1000.0f, 0.5f}};
    // For example, 1500 lies halfway between 1000 and 2000, so the result is halfway between 0.2
    // and 0.8. At 150 the pair starting with the second of the equal points counts: half of 5.0 is
    // 2.5.
    const Case cases[] = {
        {single, 20.0f, 0.5f},
        {single, 1000.0f, 0.5f},
        {single, 5000.0f, 0.5f},
        {falling, 50.0f, 1.0f},
        {falling, 100.0f, 1.0f},
        {falling, 550.0f, 0.5f},
        {falling, 1000.0f, 0.0f},
        {falling, 4000.0f, 0.0f},
        {threePoints, 1000.0f, 0.2f},
        {threePoints, 1500.0f, 0.5f},
        // Equal neighbours are stepped over: below them the first value, at them the second one.
        {equalNeighbours, 99.0f, 1.0f},
        {equalNeighbours, 100.0f, 5.0f},
        {equalNeighbours, 150.0f, 2.5f},
        // The distance between these points does not fit in a float.
        {extreme, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.mapping.interpolateValueLinear(c.x), c.expected) << "at " << c.x;
}

// The fatal trace does not end the program: the call still returns, with 0.
TEST(Mapping1D, EmptyMappingIsAFatalTrace)
{
    TraceCapture traces;
    EXPECT_EQ(Mapping().interpolateValueLinear(5.0f), 0.0f);
    EXPECT_TRUE(
        traces.contains(Trace::Fatal, "Tonemath::Math::Mapping1D<float>::interpolateValueLinear # Empty value list"));
}

TEST(Mapping1D, StreamFormIsCountThenPairs)
{
    const Mapping mapping{{100.0f, 1.0f}, {1000.0f, 0.25f}};
    QByteArray bytes;
    Wirepack::WriteStream out(bytes);
    mapping.write(out);
    EXPECT_EQ(out.data(), LayerTest::items({qint32(2), 100.0f, 1.0f, 1000.0f, 0.25f}));

    const QByteArray written = out.data();
    Wirepack::ReadStream in(written);
    // Starts with more points than the stream holds, so a read that appended or overwrote only the
    // front would be noticed.
    Mapping back{{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    EXPECT_TRUE(back.read(in));
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back, mapping);
}

TEST(Mapping1D, BrokenStreamsFailAndLeaveThePointsAsTheyWere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* trace;
    };
    // Holds all the bytes its count asks for, 8 for each point, so that only the limit can be the
    // reason for refusal.
    QByteArray tooMany = LayerTest::items({qint32(Mapping::maxPoints + 1)});
    tooMany.append(QByteArray(int(Mapping::maxPoints + 1) * 8, '\0'));
    const Case cases[] = {
        {"no count", QByteArray(), "Invalid point count 0"},
        {"negative count", LayerTest::items({qint32(-1), 1.0f, 2.0f}), "Invalid point count -1"},
        {"more points than bytes", LayerTest::items({qint32(3), 1.0f, 2.0f}), "Invalid point count 3"},
        {"half a point", LayerTest::items({qint32(1), 1.0f}), "Invalid point count 1"},
        {"above the limit", tooMany, "Invalid point count 10001"},
        {"not a number", LayerTest::items({qint32(2), 1.0f, 2.0f, 3.0f, nan}), "Point 1 is not finite"},
        {"infinite", LayerTest::items({qint32(1), infinity, 2.0f}), "Point 0 is not finite"},
        {"beyond the bound", LayerTest::items({qint32(2), 1.0f, 2.0f, -1.0e7f, 2.0f}),
            "Point 1 is not finite or beyond"},
    };
    // In the rows that name point 1, point 0 is valid. The unchanged mapping shows that good
    // points read before the bad one are not kept either.
    for (const Case& c : cases) {
        TraceCapture traces;
        Mapping mapping{{7.0f, 8.0f}};
        Wirepack::ReadStream in(c.bytes);
        EXPECT_FALSE(mapping.read(in)) << c.name;
        EXPECT_EQ(mapping, (Mapping{{7.0f, 8.0f}})) << c.name;
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << c.name << "\n" << traces.dump().constData();
    }
}

} // namespace

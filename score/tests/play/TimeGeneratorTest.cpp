/*
 * Configures steady-beat generators from JSON settings and compares the timings they give, written
 * as short strings, with lists worked out by hand. Configuring fills a time structure with bars,
 * and nextTiming then steps through it until finished reports the end. Refused settings must leave
 * that structure empty, so such a generator is finished from the outset. The structure is shared
 * between copies, while the position belongs to the generator that was stepped.
 */
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeGenerator.h>
#include <Scorebase/TimeGeneratorSteadyBeat.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;

namespace {

// Text that is not a JSON object comes out as an empty object, so a typing slip in a settings
// string shows up as missing settings, not as a parse error.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// "bar:sixteenth/duration" of every timing until the generator is finished (at most 100).
std::vector<std::string> timings(TimeGenerator& generator)
{
    // The limit turns a generator that never finishes into a failed comparison instead of a
    // hanging test.
    std::vector<std::string> result;
    while (!generator.finished() && result.size() < 100) {
        const TimeGenerator::Timing timing = generator.nextTiming();
        // Both casts cut off fractions, so the strings tell whole sixteenths only.
        result.push_back(std::to_string(timing.time.bar) + ":" + std::to_string(int(timing.time.sixteenth)) + "/"
            + std::to_string(int(timing.duration)));
    }
    return result;
}

using Timings = std::vector<std::string>;

} // namespace

TEST(TimeGenerator, CreatesTheSteadyBeatByItsType)
{
    // The cast gives null both for a failed creation and for a generator of another type.
    EXPECT_NE(std::dynamic_pointer_cast<TimeGeneratorSteadyBeat>(TimeGenerator::create(TimeGeneratorId("steady-beat"))),
        nullptr);
    TraceCapture traces;
    EXPECT_EQ(TimeGenerator::create(TimeGeneratorId("swing")), nullptr);
    EXPECT_TRUE(traces.contains(Trace::Error, "TimeGenerator::create # type \"swing\" is not known"));
}

TEST(TimeGeneratorSteadyBeat, GivesTheBeatsOfEveryBarAndNoneOutsideTheStructure)
{
    struct Case
    {
        const char* settings;
        Timings expected;
    };
    // The division splits a whole note of 16 sixteenths, not the bar: "2" steps by 8 even in 3/4,
    // where the beat at 8 keeps its duration of 8 though the bar ends at 12. "3" steps by 5, the
    // whole part of 16/3, and so gives a fourth beat at 15. Without a time signature the bar is
    // 4/4, and a measure count may also be a string of digits.
    const Case cases[] = {
        {R"({"division": "quarters", "time-signature": "3/4", "measure-count": 2})",
            {"0:0/4", "0:4/4", "0:8/4", "1:0/4", "1:4/4", "1:8/4"}},
        {R"({"division": "2", "measure-count": 1})", {"0:0/8", "0:8/8"}},
        {R"({"division": "2", "time-signature": "3/4", "measure-count": 1})", {"0:0/8", "0:8/8"}},
        {R"({"division": "halfs", "measure-count": 2})", {"0:0/8", "0:8/8", "1:0/8", "1:8/8"}},
        {R"({"division": "3", "measure-count": 1})", {"0:0/5", "0:5/5", "0:10/5", "0:15/5"}},
        {R"({"division": "sixteenths", "time-signature": "5/16", "measure-count": 1})",
            {"0:0/1", "0:1/1", "0:2/1", "0:3/1", "0:4/1"}},
        {R"({"division": "eights", "time-signature": "6/8", "measure-count": "2"})",
            {"0:0/2", "0:2/2", "0:4/2", "0:6/2", "0:8/2", "0:10/2", "1:0/2", "1:2/2", "1:4/2", "1:6/2", "1:8/2",
                "1:10/2"}},
        // A step longer than the whole structure still gives the beat at its start.
        {R"({"division": "1", "time-signature": "5/16", "measure-count": 1})", {"0:0/16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TimeGeneratorSteadyBeat generator;
        TraceCapture traces;
        ASSERT_TRUE(generator.configure(json(c.settings)));
        EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << traces.dump().constData();
        EXPECT_EQ(timings(generator), c.expected);
        // The helper also stops at its limit, so this confirms that the generator itself came to
        // its end.
        EXPECT_TRUE(generator.finished());
    }
}

TEST(TimeGeneratorSteadyBeat, RefusesBadSettings)
{
    struct Case
    {
        const char* settings;
        const char* trace;
    };
    // A division given as a number reads as an empty string, just like a missing one, and a
    // measure count that is absent or not numeric reads as 0. Division 32 would step by half a
    // sixteenth, and a bar of 1/32 would hold only half of one; both are below the smallest step.
    const Case cases[] = {
        {R"({"measure-count": 1})", "invalid division: \"\""},
        {R"({"division": 4, "measure-count": 1})", "invalid division: \"\""},
        {R"({"division": "thirds", "measure-count": 1})", "invalid division: \"thirds\""},
        {R"({"division": "0", "measure-count": 1})", "invalid division: \"0\""},
        {R"({"division": "-4", "measure-count": 1})", "invalid division: \"-4\""},
        {R"({"division": "32", "measure-count": 1})", "invalid division: \"32\""},
        {R"({"division": "quarters", "time-signature": "4", "measure-count": 1})",
            "Invalid time signature string \"4\""},
        {R"({"division": "quarters", "time-signature": "/", "measure-count": 1})",
            "Invalid time signature string \"/\""},
        {R"({"division": "quarters", "time-signature": "0/4", "measure-count": 1})",
            "Invalid time signature values \"0/4\""},
        {R"({"division": "quarters", "time-signature": "4/x", "measure-count": 1})",
            "Invalid time signature values \"4/x\""},
        {R"({"division": "quarters", "time-signature": "1/32", "measure-count": 1})",
            "Invalid time signature values \"1/32\""},
        {R"({"division": "quarters", "time-signature": "1000/4", "measure-count": 1})",
            "Invalid time signature values \"1000/4\""},
        {R"({"division": "quarters"})", "Invalid measure count \"0\""},
        {R"({"division": "quarters", "measure-count": -2})", "Invalid measure count \"-2\""},
        {R"({"division": "quarters", "measure-count": "three"})", "Invalid measure count \"0\""},
        {R"({"division": "quarters", "measure-count": 100000000})", "Invalid measure count \"100000000\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TimeGeneratorSteadyBeat generator;
        TraceCapture traces;
        EXPECT_FALSE(generator.configure(json(c.settings)));
        // Counted, not just searched for, so that one bad setting is reported exactly once.
        EXPECT_EQ(traces.count(Trace::Error, QByteArray("TimeGeneratorSteadyBeat::configure # ") + c.trace), 1)
            << traces.dump().constData();
        // A refusal adds no bars, which is also why the generator is finished without having given
        // a timing.
        EXPECT_EQ(generator.timeStructure()->measureCount(), 0u);
        EXPECT_TRUE(generator.finished());
    }
}

TEST(TimeGeneratorSteadyBeat, ASignatureOfMoreThanTwoPartsUsesTheFirstTwo)
{
    TimeGeneratorSteadyBeat generator;
    TraceCapture traces;
    // The surplus part is reported as an error, yet configuring succeeds: 3/4 is taken and three
    // quarters fill the bar.
    EXPECT_TRUE(
        generator.configure(json(R"({"division": "quarters", "time-signature": "3/4/2", "measure-count": 1})")));
    EXPECT_TRUE(traces.contains(Trace::Error, "Invalid time signature string \"3/4/2\""));
    EXPECT_EQ(generator.timeStructure()->timeSignature(0), TimeSignature(3, 4));
    EXPECT_EQ(timings(generator), Timings({"0:0/4", "0:4/4", "0:8/4"}));
}

// The structure is the generator's own and shared by its copies; configuring anew fills it again
// but goes on from the position of the last timing.
TEST(TimeGeneratorSteadyBeat, CopiesShareTheStructureAndReconfiguringKeepsThePosition)
{
    TimeGeneratorSteadyBeat generator;
    ASSERT_TRUE(generator.configure(json(R"({"division": "quarters", "measure-count": 1})")));
    const TimeGeneratorSteadyBeat copy(generator);
    // Compares the pointers: both generators hold the same structure object, not equal ones.
    EXPECT_EQ(copy.timeStructure(), generator.timeStructure());
    // Uses up the beats at 0 and 4. After the new configuration the next timing is therefore 0:8,
    // and the list runs on through the added second bar.
    generator.nextTiming();
    generator.nextTiming();
    ASSERT_TRUE(generator.configure(json(R"({"division": "quarters", "measure-count": 2})")));
    // The copy was never configured again; it sees the second bar through the shared structure.
    EXPECT_EQ(copy.timeStructure()->measureCount(), 2u);
    EXPECT_EQ(timings(generator), Timings({"0:8/4", "0:12/4", "1:0/4", "1:4/4", "1:8/4", "1:12/4"}));

    TraceCapture traces;
    generator.setTimeSignature(TimeSignature(1, 32), 4);
    EXPECT_TRUE(
        traces.contains(Trace::Error, "TimeGeneratorSteadyBeat::setTimeSignature # A bar of 1/32 holds no sixteenth"));
    // The refused signature came with a count of 4, but the two bars from before remain: the check
    // has to run before the structure is cleared.
    EXPECT_EQ(generator.timeStructure()->measureCount(), 2u);
}

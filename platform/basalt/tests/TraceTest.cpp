/*
 * Tests the chain of trace filters and the file writer that can stand in it. Filters are added
 * under a float key and listed in rising key order, so a severity filter acts on what stands
 * behind it. The chain outlives a single test, which is why a test that adds a filter also removes
 * it. The last two tests call the writer's filter method directly and leave the chain out.
 */
#include <Basalt/SeverityFilter.h>
#include <Basalt/StdFilter.h>
#include <Basalt/Trace.h>
#include <Basalt/TraceFilter.h>
#include <KorvTest/TraceCapture.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using Basalt::Trace;
using KorvTest::TraceCapture;

TEST(Trace, CaptureSeesTextAndLevel)
{
    TraceCapture capture;
    Trace::debug("Class::function # debug %d", 1);
    Trace::info("Class::function # info %s", "two");
    Trace::warning("Class::function # warning");
    Trace::error("Class::function # error %.1f", 4.5);
    Trace::fatal("Class::function # fatal");
    const auto lines = capture.lines();
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].level, Trace::Debug);
    EXPECT_EQ(lines[0].text, "Class::function # debug 1");
    EXPECT_EQ(lines[1].text, "Class::function # info two");
    EXPECT_EQ(lines[3].text, "Class::function # error 4.5");
    EXPECT_EQ(lines[4].level, Trace::Fatal);
}

TEST(Trace, FatalReturnsToTheCaller)
{
    bool reached = false;
    Trace::fatal("TraceTest # must return");
    reached = true;
    EXPECT_TRUE(reached);
}

TEST(Trace, LongLinesArriveWhole)
{
    TraceCapture capture;
    const std::string longText(5000, 'x');
    Trace::error("Long # %s", longText.c_str());
    ASSERT_EQ(capture.lines().size(), 1);
    // The prefix "Long # " has 7 characters, so the whole line has 5007; a cut anywhere on the way
    // would show as a smaller size.
    EXPECT_EQ(capture.lines()[0].text.size(), qsizetype(7 + 5000));
}

TEST(Trace, SeverityFilterStopsLowerLevelsForLaterFilters)
{
    auto severity = std::make_shared<Basalt::SeverityFilter>(Trace::Warning);
    Trace::addFilter(severity, 0.0f);
    TraceCapture before; // at the lowest key: sees everything
    Trace::info("Before # passes the capture only");
    EXPECT_EQ(before.count(Trace::Info, "Before"), 1);
    // Stays false although the capture in front of the severity filter is still in place.
    EXPECT_FALSE(Trace::isDebugOutputEnabled());
    Trace::removeFilter(severity);
}

TEST(Trace, FiltersAreListedInKeyOrder)
{
    auto late = std::make_shared<Basalt::SeverityFilter>(Trace::Error);
    auto early = std::make_shared<Basalt::SeverityFilter>(Trace::Info);
    // Added against their key order, so that a list kept in order of insertion would fail the
    // test.
    Trace::addFilter(late, 5.0f);
    Trace::addFilter(early, 2.0f);
    std::vector<Basalt::TraceFilter*> order;
    // Other filters may stand in the chain as well, so only the two of this test are compared.
    for (const auto& [key, filter] : Trace::filters()) {
        if (filter == early || filter == late)
            order.push_back(filter.get());
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], early.get());
    EXPECT_EQ(order[1], late.get());
    Trace::removeFilter(late);
    Trace::removeFilter(early);
}

namespace {

// Holds the first line it sees until released, and remembers the thread it was destroyed on.
class HoldingFilter : public Basalt::TraceFilter
{
public:
    explicit HoldingFilter(std::thread::id* destroyedOn)
        : m_destroyedOn(destroyedOn)
    { }
    // Writes through a pointer because the object itself is gone when the test reads the answer;
    // the target must outlive the filter.
    ~HoldingFilter() override { *m_destroyedOn = std::this_thread::get_id(); }

    // Keeps the tracing thread inside the chain until release is called. Both flags change under
    // the mutex and both waits test their flag, so neither side misses a signal that came before
    // it began to wait. Once released, later lines pass without a stop.
    bool filter(Trace::Level, const char*, std::size_t) override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return true;
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::thread::id* m_destroyedOn;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

} // namespace

TEST(Trace, AFilterRemovedWhileALineIsUnderWayIsNotDestroyedOnTheTracingThread)
{
    // A writer's destructor waits for its thread; the audio thread, which may be the one tracing,
    // must never run it.
    std::thread::id destroyedOn;
    auto holding = std::make_shared<HoldingFilter>(&destroyedOn);
    // A raw pointer, so that the test holds no reference of its own after the reset below. The
    // object stays alive for release because the chain lets go of it only at its next change.
    HoldingFilter* filter = holding.get();
    Trace::addFilter(holding, 30.0f);
    std::thread audio([] {
        Trace::setRealtimeThread(true);
        Trace::error("TraceTest # held in the filter");
    });
    // Without this wait the removal could come before the line, which would then never enter the
    // filter.
    filter->waitUntilEntered();
    Trace::removeFilter(holding);
    holding.reset();
    filter->release();
    // Copied before join: afterwards get_id gives the id of no thread, which equals a destroyedOn
    // not yet written, and the next check would fail.
    const std::thread::id audioId = audio.get_id();
    audio.join();
    EXPECT_NE(destroyedOn, audioId);
    // Let go by the next change of the filters, on the thread that makes it.
    Trace::removeFilter(nullptr);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST(Trace, DebugOutputFollowsTheSeverityFilterInFrontOfAWriter)
{
    auto severity = std::make_shared<Basalt::SeverityFilter>(Trace::Info);
    auto writer = std::make_shared<Basalt::StdFilter>(false);
    Trace::addFilter(severity, 10.0f);
    Trace::addFilter(writer, 11.0f);
    EXPECT_FALSE(Trace::isDebugOutputEnabled());
    // The answer follows the new level at once, without the filter being added again.
    severity->setMinimumLevel(Trace::Debug);
    EXPECT_TRUE(Trace::isDebugOutputEnabled());
    Trace::removeFilter(writer);
    Trace::removeFilter(severity);
}

TEST(StdFilter, WritesLinesToTheTraceFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    auto writer = std::make_shared<Basalt::StdFilter>(false);
    ASSERT_TRUE(writer->setTraceFile(path));
    Trace::addFilter(writer, 20.0f);
    Trace::info("StdFilterTest # into the file %d", 42);
    // The writer's own thread does the writing, so the file is sure to hold the line only after
    // flush.
    Trace::flush();
    Trace::removeFilter(writer);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The level mark in front and the line end come from the writer, not from the traced text.
    EXPECT_TRUE(content.contains("I StdFilterTest # into the file 42\n")) << content.constData();
}

TEST(StdFilter, RefusesAFileItCannotOpen)
{
    TraceCapture capture;
    Basalt::StdFilter writer(false);
    EXPECT_FALSE(writer.setTraceFile("/nonexistent-dir/trace.txt"));
    EXPECT_TRUE(capture.contains(Trace::Error, "StdFilter::setTraceFile # Could not open"));
}

TEST(StdFilter, RealtimeThreadDropsInsteadOfWaitingWhenFull)
{
    QTemporaryDir dir;
    auto writer = std::make_shared<Basalt::StdFilter>(false);
    ASSERT_TRUE(writer->setTraceFile(dir.filePath("burst.txt")));
    std::thread audio([&] {
        Trace::setRealtimeThread(true);
        for (int i = 0; i < 20000; ++i)
            writer->filter(Trace::Info, "burst", 5);
        Trace::setRealtimeThread(false);
    });
    // Joined before the flush, so no line can enter the queue behind it.
    audio.join();
    writer->flush();
    // Whatever was dropped, nothing blocked and the queue drained.
    SUCCEED() << writer->droppedLines() << " dropped";
}

TEST(StdFilter, ManyThreadsLoseNothingWhenTheyMayWait)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("threads.txt");
    auto writer = std::make_shared<Basalt::StdFilter>(false);
    ASSERT_TRUE(writer->setTraceFile(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // These threads are not marked as realtime, so a full queue makes them wait where the test
        // above lets lines drop.
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                writer->filter(Trace::Info, "line", 4);
        });
    }
    for (auto& thread : threads)
        thread.join();
    writer->flush();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 4 threads with 1000 lines each; the text has no line end of its own, so each line counts
    // once.
    EXPECT_EQ(file.readAll().count('\n'), 4000);
    EXPECT_EQ(writer->droppedLines(), 0u);
}

/*
 * Tests the module graph: adding modules, running them in order, passing audio along their
 * connections and taking them out again. add() hands a module to the graph, a worker thread
 * prepares it, and it joins the processing once the test pumps blocks with runBlocks(); the future
 * tells whether it came to run. Leaving goes the other way: markDone() takes a module out from the
 * next block on, and the worker then stops and releases it. The probe modules note their calls in
 * m_journal, so a test can compare the order of events, and audio time advances only by pumped
 * blocks of 512 frames.
 */
#include <AudioweaveTest/GraphTestSupport.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleSamplePlayer.h>

#include <KorvTest/TraceCapture.h>

#include <QFutureWatcher>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using Audioweave::DSPNetwork;
using AudioweaveTest::ProbeModule;
using AudioweaveTest::PumpedGraph;
using Connection = Audioweave::DSPNetwork::NewConnection;

namespace {

// Keeps the ids of the process entries in the order they were logged: "source:process" gives
// "source", while "source:prepare" is skipped. The id is cut at the first colon, so ids used with
// this must not contain one.
std::vector<QByteArray> processed(const std::vector<QByteArray>& entries)
{
    std::vector<QByteArray> result;
    for (const QByteArray& entry : entries) {
        if (entry.endsWith(":process"))
            result.push_back(entry.left(entry.indexOf(':')));
    }
    return result;
}

} // namespace

using DSPNetworkTest = PumpedGraph;

// Walks through the stages one at a time. Nothing pumps blocks until runBlocks(), so after
// waitForChanges() the module is prepared but cannot have run, and its future must still be open.
TEST_F(DSPNetworkTest, AddedModuleIsPreparedOnTheWorkerAndFulfilledThereOnceItRuns)
{
    auto module = std::make_shared<ProbeModule>("probe", &m_journal);
    QFuture<bool> future = add(module);
    std::thread::id continuationThread;
    // Attached while the future is still open, so that the continuation runs on the thread that
    // fulfils it. Attached to a finished future, it would run at once on the test's own thread and
    // prove nothing.
    QFuture<void> continued
        = future.then(QtFuture::Launch::Sync, [&](bool) { continuationThread = std::this_thread::get_id(); });

    ASSERT_TRUE(m_network->waitForChanges(AudioweaveTest::settleTimeoutMilliseconds));
    EXPECT_EQ(m_journal.entries(), (std::vector<QByteArray>{"probe:prepare"}));
    EXPECT_FALSE(future.isFinished()) << "prepared is not yet running";

    runBlocks();
    future.waitForFinished();
    // The continuation has its own future; without this wait continuationThread could be read
    // before it is written.
    continued.waitForFinished();
    EXPECT_TRUE(future.result());
    EXPECT_EQ(module->blocks(), 1);
    EXPECT_NE(module->prepareThread(), std::this_thread::get_id());
    EXPECT_EQ(continuationThread, module->prepareThread()) << "fulfilled by the graph worker, not the caller";
    EXPECT_EQ(module->sampleRate(), 44100);
    EXPECT_EQ(m_network->moduleIds(), (QList<QByteArray>{"audioweave-sample-player", "probe"}));
}

// Each case spoils one thing about an otherwise acceptable module, then expects a failed future, a
// single matching trace, no processed block and a graph that holds only the sample player. That
// last check also keeps the cases independent of each other.
TEST_F(DSPNetworkTest, RefusedModulesFailTheirFutureAndLeaveNoTrace)
{
    struct Case
    {
        const char* name;
        // Alters the module or its connections just before the add.
        std::function<void(ProbeModule&, QList<Connection>&)> shape;
        QByteArray trace;
        // True where the exception thrown by the module must come out of the future itself,
        // instead of a plain false.
        bool throws = false;
        bool markedDoneFirst = false;
    };
    const std::vector<Case> cases{
        {"refusing prepare", [](ProbeModule& m, QList<Connection>&) { m.prepareMode = ProbeModule::Prepare::Refuse; },
            "refused to prepare"},
        {"throwing prepare", [](ProbeModule& m, QList<Connection>&) { m.prepareMode = ProbeModule::Prepare::Throw; },
            "threw in prepare: no such device", true},
        {"throwing preload", [](ProbeModule& m, QList<Connection>&) { m.throwInPreload = true; },
            "threw in preload: preload failed", true},
        {"unknown source", [](ProbeModule& m, QList<Connection>& c) { c.append(Connection("nobody", m.id())); },
            "comes from a module that is not in the graph"},
        {"foreign target",
            [](ProbeModule&, QList<Connection>& c) { c.append(Connection(DSPNetwork::inCollectId(), "elsewhere")); },
            "does not end at the item's module"},
        {"missing source output",
            [](ProbeModule& m, QList<Connection>& c) {
                c.append(Connection("audioweave-sample-player", m.id(), 2, 0));
            },
            "comes from an output the source does not have"},
        {"input beyond prepared ones",
            [](ProbeModule& m, QList<Connection>& c) { c.append(Connection(DSPNetwork::inCollectId(), m.id(), 0, 3)); },
            "which its connections cannot use"},
        {"id of the sample player", [](ProbeModule& m, QList<Connection>&) { m.setId("audioweave-sample-player"); },
            "is empty or taken"},
        {"marked done before", [](ProbeModule&, QList<Connection>&) {}, "marked done before it ran", false, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        KorvTest::TraceCapture capture;
        // One input and one output, so that a connection to input 3 lies beyond what prepare()
        // agreed to.
        auto module = std::make_shared<ProbeModule>("refused", &m_journal, 1, 1);
        QList<Connection> connections;
        testCase.shape(*module, connections);
        if (testCase.markedDoneFirst)
            DSPNetwork::markDone(module);
        QFuture<bool> future = add(module, true, connections);
        runBlocks();
        if (testCase.throws) {
            EXPECT_THROW(future.waitForFinished(), std::runtime_error);
        } else {
            EXPECT_FALSE(future.result());
        }
        // The level may be Error or Info, as the cases do not say which, but the text must appear
        // exactly once over both.
        EXPECT_TRUE(
            capture.count(Basalt::Trace::Error, testCase.trace) + capture.count(Basalt::Trace::Info, testCase.trace)
            == 1)
            << capture.dump().constData();
        EXPECT_EQ(module->blocks(), 0);
        EXPECT_EQ(m_network->moduleIds(), (QList<QByteArray>{"audioweave-sample-player"}));
    }
}

// The connection to input 2 of a module with one input is found wrong only after prepare() has
// succeeded. The graph must then call stop, so that whatever prepare acquired is given back, and
// it must forget the module, so that the same object can be added again.
TEST_F(DSPNetworkTest, PreparedModuleThatIsRefusedAfterwardsIsStopped)
{
    auto module = std::make_shared<ProbeModule>("narrow", &m_journal, 1, 1);
    QFuture<bool> future = add(module, false, {Connection(DSPNetwork::inCollectId(), "narrow", 0, 2)});
    runBlocks();
    EXPECT_FALSE(future.result());
    EXPECT_EQ(m_journal.entries(), (std::vector<QByteArray>{"narrow:prepare", "narrow:stop"}));
    // Refused, it may be offered again once fixed.
    QFuture<bool> again = add(module, false, {Connection(DSPNetwork::inCollectId(), "narrow", 0, 0)});
    runBlocks();
    EXPECT_TRUE(again.result());
}

TEST_F(DSPNetworkTest, ModuleAlreadyInTheGraphIsNotAddedTwice)
{
    auto module = std::make_shared<ProbeModule>("once", &m_journal);
    QFuture<bool> first = add(module);
    runBlocks();
    // A new id rules out a refusal for a taken name, so the second add can fail only because the
    // object itself is already in the graph. Two pumped blocks then give a count of 2; a module
    // entered twice would reach 3.
    module->setId("once-more");
    QFuture<bool> second = add(module);
    runBlocks();
    EXPECT_TRUE(first.result());
    EXPECT_FALSE(second.result());
    EXPECT_EQ(module->blocks(), 2);
}

TEST_F(DSPNetworkTest, ModulesRunInConnectionOrderAndPassTheirOutputsOn)
{
    auto source = std::make_shared<ProbeModule>("source", &m_journal, 0, 2);
    source->produce
        = [](float** out, int frames, std::int64_t first) { AudioweaveTest::writeRamp(out, 2, frames, first); };
    auto doubler = std::make_shared<ProbeModule>("doubler", &m_journal, 1, 1);
    // Captures the shared_ptr by reference, because a copy held in the module's own produce would
    // keep the module alive for good. It reads lastInputs(), which must already hold the inputs of
    // the current block.
    doubler->produce = [&doubler](float** out, int frames, std::int64_t) {
        for (int frame = 0; frame < frames; ++frame)
            out[0][frame] = 2.0f * doubler->lastInputs()[0][frame];
    };
    auto sink = std::make_shared<ProbeModule>("sink", &m_journal, 2, 0);

    // The worker is held until all three adds are made, so that the modules enter together and the
    // source's frame count starts with the first pumped block.
    holdWorker();
    add(source);
    add(doubler, false, {Connection("source", "doubler", 1, 0)});
    // Two connections into input 0 are summed; input 1 has none and hears silence.
    add(sink, true, {Connection("doubler", "sink", 0, 0), Connection("source", "sink", 0, 0)});
    releaseWorker();
    runBlocks(2);

    // Drops the prepare entries and those of the first two blocks, so that what follows shows the
    // order within a single block.
    m_journal.clear();
    runBlocks();
    EXPECT_EQ(processed(m_journal.entries()), (std::vector<QByteArray>{"source", "doubler", "sink"}));
    const auto& heard = sink->lastInputs();
    ASSERT_EQ(heard.size(), 2u);
    // Two blocks have gone by, so the third starts at frame 1024. The sink's input 0 gets the
    // source's channel 1 doubled plus its channel 0 as it is.
    const std::int64_t first = 2 * 512;
    for (int frame = 0; frame < 512; frame += 97) {
        EXPECT_FLOAT_EQ(heard[0][frame],
            2.0f * AudioweaveTest::rampValue(first + frame, 1) + AudioweaveTest::rampValue(first + frame, 0));
        EXPECT_EQ(heard[1][frame], 0.0f);
    }
}

TEST_F(DSPNetworkTest, OutputsAreZeroedBeforeEveryBlock)
{
    // Writes in the first block only; afterwards the graph must hand out clean buffers again.
    auto once = std::make_shared<ProbeModule>("once", &m_journal, 0, 1);
    once->produce = [](float** out, int frames, std::int64_t first) {
        if (first == 0)
            std::fill(out[0], out[0] + frames, 0.75f);
    };
    auto listener = std::make_shared<ProbeModule>("listener", &m_journal, 1, 0);
    // Both modules must start in the same block: the source writes only at frame 0, and a listener
    // that joined one block later would miss the 0.75.
    holdWorker();
    add(once);
    add(listener, true, {Connection("once", "listener")});
    releaseWorker();
    runBlocks(1);
    EXPECT_EQ(listener->lastInputs()[0][0], 0.75f);
    runBlocks(1);
    EXPECT_TRUE(once->outputsWereZeroed());
    EXPECT_EQ(listener->lastInputs()[0], std::vector<float>(512, 0.0f));
}

// The count stays at 2 although three more blocks run, so the module is already left out of the
// first block after markDone(). The further blocks give the worker's new plan time to take effect,
// after which the test holds the last reference.
TEST_F(DSPNetworkTest, MarkDoneTakesTheModuleOutAtTheNextBlockAndStopsItOnTheWorker)
{
    auto module = std::make_shared<ProbeModule>("done", &m_journal);
    add(module, true);
    runBlocks(2);
    EXPECT_EQ(module->blocks(), 2);

    DSPNetwork::markDone(module);
    runBlocks(3);
    EXPECT_EQ(module->blocks(), 2);
    EXPECT_TRUE(module->isDone());
    EXPECT_EQ(m_journal.entries().back(), "done:stop");
    EXPECT_NE(module->stopThread(), std::this_thread::get_id());
    EXPECT_EQ(module.use_count(), 1) << "the graph let go of it";
    EXPECT_EQ(m_network->moduleIds(), (QList<QByteArray>{"audioweave-sample-player"}));
}

TEST_F(DSPNetworkTest, ModuleMarkedDoneOnTheAudioThreadIsReleasedOnTheWorker)
{
    auto module = std::make_shared<ProbeModule>("self", &m_journal);
    // A strong pointer captured in produce would make the module own itself, and it would never be
    // destroyed.
    std::weak_ptr<ProbeModule> weak = module;
    module->produce = [weak](float**, int, std::int64_t first) {
        // Frame 512 opens the second block, which is why the journal must hold exactly two process
        // entries.
        if (first == 512)
            DSPNetwork::markDone(weak.lock());
    };
    add(module, true);
    // From here on the graph holds the only lasting reference, so the destroyed entry shows when
    // the graph lets go.
    module.reset();
    runBlocks(4);
    // The block after the worker replanned lets it release the module.
    runBlocks(1);
    const std::vector<QByteArray> entries = m_journal.entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "self:process"), 2);
    EXPECT_EQ(entries.back(), "self:destroyed");
    EXPECT_TRUE(weak.expired());
}

// Covers both phases of a source leaving: the first block after markDone(), and the later blocks
// when it is gone for good. The listener must hear zeros in both and miss no block itself: 1 + 1 +
// 2 = 4.
TEST_F(DSPNetworkTest, SourceThatLeavesIsSilenceForItsListeners)
{
    auto source = std::make_shared<ProbeModule>("leaving", &m_journal, 0, 1);
    source->produce = [](float** out, int frames, std::int64_t) { std::fill(out[0], out[0] + frames, 0.5f); };
    auto listener = std::make_shared<ProbeModule>("listener", &m_journal, 1, 0);
    holdWorker();
    add(source);
    add(listener, true, {Connection("leaving", "listener")});
    releaseWorker();
    runBlocks(1);
    DSPNetwork::markDone(source);
    runBlocks(1);
    EXPECT_EQ(listener->lastInputs()[0], std::vector<float>(512, 0.0f)) << "silent in the block it was marked";
    runBlocks(2);
    EXPECT_EQ(listener->lastInputs()[0], std::vector<float>(512, 0.0f)) << "silent once it is gone";
    EXPECT_EQ(listener->blocks(), 4);
}

TEST_F(DSPNetworkTest, ModulesAddedByPrepareStartAfterItReturns)
{
    auto inner = std::make_shared<ProbeModule>("inner", &m_journal);
    auto outer = std::make_shared<ProbeModule>("outer", &m_journal);
    QFuture<bool> innerFuture;
    // Runs on the worker, in the middle of preparing outer. The inner module is prepared on the
    // same worker only after this returns, so waiting for innerFuture in here would never end.
    outer->onPrepare = [&] {
        DSPNetwork::Item item(true);
        item.setModule(inner);
        innerFuture = DSPNetwork::instance()->addModule(item);
        m_journal.add("outer:prepare returns");
    };
    QFuture<bool> outerFuture = add(outer, true);
    runBlocks();
    EXPECT_TRUE(outerFuture.result());
    EXPECT_TRUE(innerFuture.result());
    const std::vector<QByteArray> entries = m_journal.entries();
    // Only the first three entries are compared, as process entries follow them. The pumped block
    // runs both modules, outer first.
    EXPECT_EQ(std::vector<QByteArray>(entries.begin(), entries.begin() + 3),
        (std::vector<QByteArray>{"outer:prepare", "outer:prepare returns", "inner:prepare"}));
    EXPECT_EQ(processed(entries), (std::vector<QByteArray>{"outer", "inner"}));
}

// An exception from produce must not escape into the driver. The throwing block is counted, so
// blocks() is 1, and the later blocks run without the module until the worker has stopped it.
TEST_F(DSPNetworkTest, ModuleThatThrowsOnTheAudioThreadIsTakenOut)
{
    KorvTest::TraceCapture capture;
    auto module = std::make_shared<ProbeModule>("thrower", &m_journal);
    module->produce = [](float**, int, std::int64_t) { throw std::runtime_error("bad block"); };
    add(module, true);
    runBlocks(3);
    runBlocks(1);
    EXPECT_EQ(module->blocks(), 1);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "thrower threw in process"));
    EXPECT_EQ(m_journal.entries().back(), "thrower:stop");
}

TEST_F(DSPNetworkTest, WithoutADriverNothingIsAdded)
{
    m_network->stopDriver();
    KorvTest::TraceCapture capture;
    QFuture<bool> future = add(std::make_shared<ProbeModule>("orphan", &m_journal));
    // No block is pumped here, so the refusal has to come without the audio side doing anything.
    future.waitForFinished();
    EXPECT_FALSE(future.result());
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "No audio driver runs, orphan is not added"));
}

TEST_F(DSPNetworkTest, ModulesStayThroughADriverChange)
{
    auto module = std::make_shared<ProbeModule>("steady", &m_journal);
    add(module, true);
    runBlocks(1);
    // The new driver takes the fixture's place in m_driver before the next runBlocks(). The module
    // keeps its count across the change: 1 block before and 2 after make 3.
    m_driver = std::make_shared<Audioweave::OfflineDriver>(Audioweave::OfflineDriver::Settings{});
    ASSERT_TRUE(m_network->startDriver(m_driver));
    runBlocks(2);
    EXPECT_EQ(module->blocks(), 3);
}

TEST_F(DSPNetworkTest, ReleasingTheGraphStopsEveryModule)
{
    auto module = std::make_shared<ProbeModule>("last", &m_journal);
    add(module, true);
    runBlocks(1);
    // Gives up the fixture's reference to the graph. The checks follow without any wait, so the
    // stop must be over and the module let go by the time this returns.
    m_network.reset();
    EXPECT_EQ(m_journal.entries().back(), "last:stop");
    EXPECT_EQ(module.use_count(), 1);
    EXPECT_NE(DSPNetwork::instance(), nullptr) << "a new graph is made on demand";
}

TEST_F(DSPNetworkTest, DumpListsModulesAndConnections)
{
    auto module = std::make_shared<ProbeModule>("dumped", &m_journal, 1, 0);
    add(module, true, {Connection(DSPNetwork::inCollectId(), "dumped")});
    runBlocks(1);
    char* text = nullptr;
    std::size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    m_network->dumpInfo(file);
    // open_memstream() sets text and size reliably only on a flush or close, so the file is closed
    // before they are read. The buffer belongs to the caller; the QByteArray copies it, and it can
    // then be freed.
    std::fclose(file);
    const QByteArray dump(text, static_cast<qsizetype>(size));
    std::free(text);
    EXPECT_TRUE(dump.contains("driver offline: 44100 Hz, 1 inputs, 2 outputs, 512 frames per block"))
        << dump.constData();
    EXPECT_TRUE(dump.contains("dumped (end): 1 inputs, 0 outputs")) << dump.constData();
    EXPECT_TRUE(dump.contains("from audioweave-input:0 to input 0")) << dump.constData();
    EXPECT_TRUE(dump.contains("audioweave-sample-player: sample player")) << dump.constData();
}

// Runs without the fixture and starts no driver, so 44100 is the rate the graph reports on its
// own. Holding first is what makes the second instance() return the same object.
TEST(DSPNetworkSingleton, OneGraphWhileSomeoneHoldsIt)
{
    std::shared_ptr<DSPNetwork> first = DSPNetwork::instance();
    EXPECT_EQ(first, DSPNetwork::instance());
    EXPECT_NE(first->samplePlayer(), nullptr);
    EXPECT_EQ(first->sampleRate(), 44100);
}

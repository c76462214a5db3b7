/*
 * Tests the module that runs a synthesizer inside an audio graph. Events handed to the module wait
 * there until a block can run; that block passes them to the synthesizer in order and then renders
 * a cycle. A recording decorator on the synthesizer notes each call as a string, so most tests
 * compare lists of calls, while others look at the output buffers, which start out filled with a
 * marker. The first tests call the module directly, partly from several threads. The last ones
 * pump it through a graph with the offline driver and compare the written file with a separate
 * render.
 */
#include <AudioweaveTest/GraphTestSupport.h>
#include "SynthesizerTestSupport.h"

#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Audioweave/CallbackTime.h>
#include <Audioweave/DSPNetwork.h>
#include <Audioweave/OfflineDriver.h>
#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/AllocationCounter.h>
#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

using namespace Toneforge;
using Basalt::Trace;
using SynthTest::Buffers;
using SynthTest::makeDefinition;
using SynthTest::noteOff;
using SynthTest::noteOn;
using SynthTest::RecordingDecorator;

namespace {

constexpr int blockFrames = 64;

// A synthesizer with one sound of the partials layer on channel 1 and a recording decorator.
std::shared_ptr<Synthesizer> recordedSynthesizer(std::shared_ptr<RecordingDecorator> decorator)
{
    auto synthesizer = std::make_shared<Synthesizer>();
    // EXPECT is used because the ASSERT macros return without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(synthesizer->addSoundForChannel(1, makeDefinition("test.module")->createSound(8)));
    // Null leaves the recorder out, which the allocation test needs, as recording strings can
    // allocate too.
    if (decorator)
        synthesizer->addDecorator(std::move(decorator));
    return synthesizer;
}

void runBlock(SynthesizerAudioweaveModule& module, Buffers& buffers)
{
    // There are no input buffers to pass, in line with the 0 inputs that prepare reports.
    module.process(nullptr, buffers.out(), blockFrames, Audioweave::CallbackTime{});
}

// What the decorator saw, without the operation start.
std::vector<std::string> blockCalls(const RecordingDecorator& decorator)
{
    std::vector<std::string> calls;
    for (const std::string& call : decorator.calls()) {
        // The call rfind(text, 0) can match only at position 0, so it is a prefix test: "out
        // 0.000000" is dropped and "on 1/60" is kept.
        if (call != "operation" && call.rfind("out ", 0) != 0)
            calls.push_back(call);
    }
    return calls;
}

// A module around a synthesizer whose decorator records what reaches it.
class SynthesizerModuleEvents : public ::testing::Test
{
protected:
    // The member initialisers have run before this body, so m_decorator already exists and is
    // shared between the synthesizer and the test.
    SynthesizerModuleEvents() { m_module.setSynthesizer(recordedSynthesizer(m_decorator)); }

    // Kept apart from the constructor because some tests run blocks without preparing. A failed
    // ASSERT leaves only this helper; the test itself goes on.
    void prepare()
    {
        int inputs = 0, outputs = 1;
        ASSERT_TRUE(m_module.prepare(inputs, outputs));
    }

    std::shared_ptr<RecordingDecorator> m_decorator = std::make_shared<RecordingDecorator>();
    SynthesizerAudioweaveModule m_module;
};

} // namespace

TEST(SynthesizerAudioweaveModule, EveryModuleHasItsOwnUuidId)
{
    const SynthesizerAudioweaveModule first;
    const SynthesizerAudioweaveModule second;
    EXPECT_NE(first.id(), second.id());
    const QRegularExpression form("^synthmodule-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    for (const QByteArray& id : {first.id(), second.id()}) {
        // The prefix "synthmodule-" has 12 characters and the UUID 36 (32 digits and 4 hyphens),
        // together 48.
        EXPECT_EQ(id.size(), 48) << id.constData();
        EXPECT_TRUE(form.match(QString::fromUtf8(id)).hasMatch()) << id.constData();
    }
}

TEST(SynthesizerAudioweaveModule, PrepareMakesAMonoSourceOfTheSynthesizer)
{
    auto decorator = std::make_shared<RecordingDecorator>();
    auto synthesizer = recordedSynthesizer(decorator);
    // Starts with two channels so that the reduction to one by prepare can be seen in the output
    // below.
    synthesizer->setOutputChannels(2);
    SynthesizerAudioweaveModule module;
    module.setSynthesizer(synthesizer);
    EXPECT_EQ(module.synthesizer(), synthesizer);

    // Both counts are passed by reference and start with values that prepare has to replace.
    int inputs = 3, outputs = 2;
    EXPECT_TRUE(module.prepare(inputs, outputs));
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(decorator->calls(), std::vector<std::string>{"operation"});

    // One output channel now: the second buffer is left alone.
    module.processMusicEvent(noteOn(1, 69));
    Buffers buffers(2, blockFrames);
    runBlock(module, buffers);
    EXPECT_FALSE(buffers.isAll(0, 0.0f));
    EXPECT_TRUE(buffers.isAll(1, Buffers::marker));

    // A module without a synthesizer prepares just as well and reports the same counts.
    SynthesizerAudioweaveModule empty;
    inputs = outputs = 2;
    EXPECT_TRUE(empty.prepare(inputs, outputs));
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 1);
}

TEST_F(SynthesizerModuleEvents, EventsFromAnotherThreadReachTheNextBlockInOrder)
{
    prepare();

    // The producer reuses one note-on for both notes, as tracks do: the module must have copied it.
    std::thread producer([this] {
        // The object is overwritten after each hand-over, the last time with key 99, which is
        // never sent. A module that kept the pointer would play 99 twice instead of 60 and 64.
        auto reused = noteOn(1, 60);
        m_module.processMusicEvent(reused);
        *reused = NoteOn(1, 64, 0.8f, 1.0f);
        m_module.processMusicEvent(reused);
        *reused = NoteOn(1, 99, 0.1f, 1.0f);
        m_module.processMusicEvent(noteOff(1, 60));
    });
    // After the join all three events are queued, and the decorator can be read without a race.
    producer.join();
    EXPECT_TRUE(m_decorator->events().empty()) << "nothing is dispatched before the block";

    Buffers buffers(1, blockFrames);
    runBlock(m_module, buffers);
    EXPECT_EQ(blockCalls(*m_decorator),
        (std::vector<std::string>{"on 1/60", "on 1/64", "off 1/60", "cycle " + std::to_string(blockFrames)}));
    // Index 1 is the second note-on, as the list above shows. Its velocity must be the 0.8 it was
    // sent with, not the 0.1 written afterwards.
    EXPECT_FLOAT_EQ(static_cast<const NoteOn&>(*m_decorator->events()[1]).velocity01(), 0.8f);

    // The queue must be empty after the first block; events dispatched again would raise the count
    // from 3 to 6.
    runBlock(m_module, buffers);
    EXPECT_EQ(m_module.synthesizer()->controlEventCount(), 3u) << "each event once";
}

TEST(SynthesizerAudioweaveModule, EventsWaitForASynthesizer)
{
    SynthesizerAudioweaveModule module;
    module.processMusicEvent(noteOn(1, 60));
    module.processMusicEvent(noteOff(1, 60));
    Buffers buffers(1, blockFrames);
    // This block has nowhere to send the two events, and it must not drop them: they are expected
    // after setSynthesizer below.
    runBlock(module, buffers);
    EXPECT_TRUE(buffers.isAll(0, Buffers::marker)) << "without a synthesizer the output is not written";

    auto decorator = std::make_shared<RecordingDecorator>();
    module.setSynthesizer(recordedSynthesizer(decorator));
    runBlock(module, buffers);
    EXPECT_EQ(blockCalls(*decorator),
        (std::vector<std::string>{"on 1/60", "off 1/60", "cycle " + std::to_string(blockFrames)}));
}

TEST_F(SynthesizerModuleEvents, NullEventsAreRefused)
{
    KorvTest::TraceCapture traces;
    m_module.processMusicEvent(nullptr);
    EXPECT_TRUE(traces.contains(Trace::Error, "SynthesizerAudioweaveModule::processMusicEvent # Null event"));
    Buffers buffers(1, blockFrames);
    runBlock(m_module, buffers);
    // The block would have dispatched anything that was queued, so a count of 0 shows that the
    // null event never got in.
    EXPECT_EQ(m_module.synthesizer()->controlEventCount(), 0u);
}

TEST_F(SynthesizerModuleEvents, ABlockDoesNotWaitForAThreadThatHoldsTheSynthesizer)
{
    m_module.processMusicEvent(noteOn(1, 69));

    // Two flags fix the order of the threads: held says that the lock is taken before the block
    // starts, and release keeps it taken until the block has returned. If the block waited for the
    // mutex, release would never be set and the test would hang.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread editor([&] {
        m_module.synthesizerMutex().lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        m_module.synthesizerMutex().unlock();
    });
    while (!held)
        std::this_thread::yield();
    Buffers buffers(1, blockFrames);
    runBlock(m_module, buffers);
    release = true;
    editor.join();
    EXPECT_TRUE(buffers.isAll(0, Buffers::marker)) << "the block was skipped";
    EXPECT_TRUE(m_decorator->calls().empty()) << "the events wait";

    // With the mutex free again, the event from before the skipped block arrives, once and ahead
    // of the cycle.
    runBlock(m_module, buffers);
    EXPECT_EQ(blockCalls(*m_decorator), (std::vector<std::string>{"on 1/69", "cycle " + std::to_string(blockFrames)}));
    EXPECT_FALSE(buffers.isAll(0, 0.0f));
}

TEST_F(SynthesizerModuleEvents, EventsKeepTheirOrderWhileBlocksRunMeanwhile)
{
    prepare();

    constexpr int eventCount = 2000;
    std::atomic<bool> produced{false};
    std::thread audio([&] {
        Buffers buffers(1, blockFrames);
        // The time limit keeps a lost event from looping forever; the comparison at the end then
        // fails instead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // Read before the block, so that true means every event had been handed in before this
            // block began. The count is checked as well, because a block can leave events waiting.
            const bool last = produced.load();
            runBlock(m_module, buffers);
            if (last && m_module.synthesizer()->controlEventCount() >= eventCount)
                break;
        }
    });
    for (int i = 0; i < eventCount; ++i) {
        // Two consecutive events share a key, first on and then off. Events 0 and 1 use key 20,
        // events 158 and 159 use key 99, and event 160 starts again at 20.
        const int key = 20 + (i / 2) % 80;
        if (i % 2 == 0)
            m_module.processMusicEvent(noteOn(1, key));
        else
            m_module.processMusicEvent(noteOff(1, key));
    }
    produced = true;
    // The recorded calls are read only after the audio thread has ended, since that thread writes
    // them.
    audio.join();

    std::vector<std::string> expected;
    for (int i = 0; i < eventCount; ++i)
        expected.push_back((i % 2 == 0 ? "on 1/" : "off 1/") + std::to_string(20 + (i / 2) % 80));
    std::vector<std::string> seen;
    // How many cycles ran, and between which events, depends on thread timing, so only the notes
    // are compared.
    for (const std::string& call : blockCalls(*m_decorator)) {
        if (call.rfind("cycle", 0) != 0)
            seen.push_back(call);
    }
    EXPECT_EQ(seen, expected);
}

// Nothing on the audio thread allocates: not the first block, and not the notes once every voice
// has sounded (a layer sizes a voice's overtones at its first note, on that voice's first use).
TEST(SynthesizerAudioweaveModule, BlocksAllocateNothingOnTheAudioThread)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    {
        // A counter that saw nothing would let all the zero checks below pass. The inner scope
        // ends this counter before the next one is made.
        KorvTest::AllocationCounter counter;
        const auto probe = std::make_unique<int>(1);
        ASSERT_EQ(counter.count(), 1) << "the counter must see allocations";
    }
    SynthesizerAudioweaveModule module;
    module.setSynthesizer(recordedSynthesizer(nullptr));
    int inputs = 0, outputs = 1;
    ASSERT_TRUE(module.prepare(inputs, outputs));
    Buffers buffers(1, blockFrames);
    // The counter exists only while the blocks run. The buffers are made before it, so their
    // memory is not counted.
    auto countBlocks = [&](int blocks) {
        KorvTest::AllocationCounter counter;
        for (int block = 0; block < blocks; ++block)
            runBlock(module, buffers);
        return counter.count();
    };
    EXPECT_EQ(countBlocks(1), 0) << "the first block";

    // The events are made and queued on this thread, outside the counting.
    auto sendNotes = [&](bool on) {
        // Keys 60 to 67 are eight notes, as many as the 8 the sound was created with, so that one
        // round can reach every voice. The cast gives both branches of the conditional a common
        // pointer type.
        for (int key = 60; key < 68; ++key)
            module.processMusicEvent(on ? std::shared_ptr<MusicEvent>(noteOn(1, key)) : noteOff(1, key));
    };
    // The first round of notes is a warm-up whose counts are ignored; only the second one must be
    // free of allocations. Blocks run after each batch so that it is dispatched before the next is
    // queued.
    sendNotes(true);
    countBlocks(4);
    sendNotes(false);
    countBlocks(4);
    sendNotes(true);
    EXPECT_EQ(countBlocks(4), 0) << "note-ons and their cycles";
    sendNotes(false);
    EXPECT_EQ(countBlocks(4), 0) << "note-offs and their cycles";
}

TEST(SynthesizerAudioweaveModule, DumpIsTheSynthesizers)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    SynthesizerAudioweaveModule module;
    module.dumpInfo(file);
    // A memory stream updates text and size only on a flush or close, so size means nothing before
    // this call.
    fflush(file);
    EXPECT_EQ(size, 0u);
    module.setSynthesizer(recordedSynthesizer(nullptr));
    module.dumpInfo(file);
    fclose(file);
    EXPECT_EQ(std::string(text, size).rfind("Synthesizer 1 instruments\n", 0), 0u);
    // The stream allocates the buffer but leaves freeing it to the caller, after the close.
    free(text);
}

namespace {

// The module in the audio graph, its blocks pumped through the offline driver.
class SynthesizerModuleInGraph : public AudioweaveTest::PumpedGraph
{
protected:
    // Starts nothing here, because each test calls startGraph with settings of its own.
    void SetUp() override { }

    // Adds the module as an end item and pumps until it runs; returns the blocks that took.
    int addAndStart(const std::shared_ptr<SynthesizerAudioweaveModule>& module)
    {
        QFuture<bool> added = add(module, true);
        int blocks = 0;
        // The module is added while blocks run, so waiting on the future without pumping would not
        // end. The limit of 100 blocks turns a failed start into a test failure.
        while (!added.isFinished() && blocks < 100) {
            runBlocks(1);
            ++blocks;
        }
        // The order of the operands matters: result() on an unfinished future would block, and
        // this thread is the one that pumps.
        EXPECT_TRUE(added.isFinished() && added.result());
        return blocks;
    }

    QTemporaryDir m_dir;
};

// Note events by the block before which they are handed in.
const std::multimap<int, std::shared_ptr<MusicEvent>>& schedule()
{
    // Entries with the same key keep the order they are listed in, so in block 2 key 67 comes
    // before key 72. Both renders depend on that order.
    static const std::multimap<int, std::shared_ptr<MusicEvent>> events = {
        {0, noteOn(1, 60)},
        {2, noteOn(1, 67, 0.5f)},
        {2, noteOn(1, 72, 0.25f)},
        {5, noteOff(1, 60)},
        {7, noteOff(1, 67)},
        {9, noteOff(1, 72)},
    };
    return events;
}

} // namespace

TEST_F(SynthesizerModuleInGraph, RunsAsAModuleOfTheGraphUntilMarkedDone)
{
    startGraph({});
    auto decorator = std::make_shared<RecordingDecorator>();
    auto module = std::make_shared<SynthesizerAudioweaveModule>();
    module->setSynthesizer(recordedSynthesizer(decorator));
    addAndStart(module);
    EXPECT_TRUE(m_network->moduleIds().contains(module->id()));
    EXPECT_EQ(module->outputCount(), 1);
    EXPECT_EQ(module->inputCount(), 0);

    module->processMusicEvent(noteOn(1, 69));
    runBlocks(1);
    EXPECT_EQ(decorator->events().size(), 1u);
    EXPECT_NE(decorator->calls().back(), "out 0.000000") << "the note sounds in the graph";

    Audioweave::DSPNetwork::markDone(module);
    runBlocks(1);
    // The count is taken one block after markDone, which leaves the graph that block to let go of
    // the module. From then on no call may be added.
    const size_t calls = decorator->calls().size();
    runBlocks(2);
    EXPECT_FALSE(m_network->moduleIds().contains(module->id()));
    EXPECT_EQ(decorator->calls().size(), calls);
}

TEST_F(SynthesizerModuleInGraph, TheDriversFileHoldsWhatAnOfflineRenderOfTheSameEventsGives)
{
    constexpr int blockCount = 12;
    Audioweave::OfflineDriver::Settings settings;
    settings.outputPath = m_dir.filePath("synth.wav");
    settings.blockFrames = 256;
    startGraph(settings);
    auto module = std::make_shared<SynthesizerAudioweaveModule>();
    module->setSynthesizer(recordedSynthesizer(nullptr));
    // The blocks pumped while the module was being added are in the file too, so their number is
    // needed to line up the second render.
    const int warmUpBlocks = addAndStart(module);
    for (int block = 0; block < blockCount; ++block) {
        // A block without events, such as block 1, gives an empty range, and the inner loop does
        // nothing.
        const auto [first, last] = schedule().equal_range(block);
        for (auto entry = first; entry != last; ++entry)
            module->processMusicEvent(entry->second);
        runBlocks(1);
    }
    // The driver is stopped before the file is opened for reading below.
    m_network->stopDriver();

    // The same events into a synthesizer of its own, block by block, without a graph.
    Synthesizer offline;
    ASSERT_TRUE(offline.addSoundForChannel(1, makeDefinition("test.module")->createSound(8)));
    offline.prepareForOperation();
    std::vector<float> rendered;
    std::vector<float> block(size_t(settings.blockFrames));
    float* out[] = {block.data()};
    // The negative indexes stand for the warm-up blocks and find no events. With 3 of them the
    // loop runs from -3 to 11 and renders 15 blocks, and the first note starts at frame 3 * 256 =
    // 768, as in the file.
    for (int index = -warmUpBlocks; index < blockCount; ++index) {
        const auto [first, last] = schedule().equal_range(index);
        for (auto entry = first; entry != last; ++entry)
            offline.control(entry->second);
        // The events go in before the cycle is prepared, the same order in which the module
        // dispatches them.
        offline.prepareForCycle(settings.blockFrames);
        offline.calculateCycle(out);
        rendered.insert(rendered.end(), block.begin(), block.end());
    }

    Signalry::AudioFileInputUtil file(settings.outputPath);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.channelCount(), 2);
    const std::vector<float> frames = file.readAllFrames();
    // The module's single channel appears on both sides of the stereo file: rendered sample 10 is
    // found at indexes 20 and 21.
    ASSERT_EQ(frames.size(), rendered.size() * 2);
    float loudest = 0.0f;
    for (size_t frame = 0; frame < rendered.size(); ++frame) {
        // Exact equality is expected, without a tolerance, because both paths run the same
        // synthesis with the same block size.
        ASSERT_EQ(frames[frame * 2], rendered[frame]) << "left, frame " << frame;
        ASSERT_EQ(frames[frame * 2 + 1], rendered[frame]) << "right, frame " << frame;
        loudest = std::max(loudest, std::fabs(rendered[frame]));
    }
    // Two silent renders would also be equal, so some real level is required.
    EXPECT_GT(loudest, 0.1f) << "the notes were heard";
}

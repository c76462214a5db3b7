#include <AudioweaveTest/GraphTestSupport.h>
#include "SequencerTestSupport.h"

#include <Scorebase/Sequencer.h>
#include <Scorebase/SequencerAudioweaveModule.h>

#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Audioweave/CallbackTime.h>
#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/AllocationCounter.h>
#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Command = SequencerAudioweaveModule::Command;

namespace {

constexpr int blockFrames = 441; // a hundredth of a second

// The notes of one bar at 120: a sixteenth is 12.5 blocks.
const std::vector<SequencerTest::Note> notes = {
    {SongTime(0, 0.0f), 60, 2.0f},
    {SongTime(0, 4.0f), 64, 2.0f},
    {SongTime(0, 8.0f), 67, 4.0f},
};

// A sequencer module and the synthesizer module it plays into, run block by block by the test.
class SequencerModuleBlocks : public ::testing::Test
{
protected:
    SequencerModuleBlocks()
    {
        auto synthesizer = SequencerTest::synthesizer(1);
        synthesizer->addDecorator(m_log);
        m_synthesizerModule->setSynthesizer(synthesizer);
        int inputs = 0, outputs = 1;
        EXPECT_TRUE(m_synthesizerModule->prepare(inputs, outputs));
        m_module.sequencer().setSong(m_song);
    }

    void runBlocks(int count)
    {
        for (int block = 0; block < count; ++block)
            m_module.process(nullptr, nullptr, blockFrames, Audioweave::CallbackTime{});
    }

    std::shared_ptr<Song> m_song = SequencerTest::song(notes, 1, 1);
    std::shared_ptr<SequencerTest::EventLog> m_log = std::make_shared<SequencerTest::EventLog>();
    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> m_synthesizerModule
        = std::make_shared<Toneforge::SynthesizerAudioweaveModule>();
    SequencerAudioweaveModule m_module;
};

using Events = std::vector<std::string>;

} // namespace

TEST(SequencerAudioweaveModule, TracesTheCommandsItIsGiven)
{
    SequencerAudioweaveModule module;
    TraceCapture traces;
    module.addCommand({Command::Play, SongTime(2, 4.0f)});
    module.addCommand({Command::Stop, {}});
    module.addCommand({});
    ASSERT_EQ(traces.lines().size(), 2) << traces.dump().constData();
    EXPECT_TRUE(traces.contains(Trace::Info, "SequencerAudioweaveModule::addCommand # Playing from 2:1.000"));
    EXPECT_TRUE(traces.contains(Trace::Info, "SequencerAudioweaveModule::addCommand # Stopping"));
}

TEST_F(SequencerModuleBlocks, PlaysTheSongBlockByBlockUntilStopped)
{
    m_module.setSynthesizer(m_synthesizerModule);
    m_module.addCommand({Command::Play, SongTime()});
    runBlocks(1);
    EXPECT_EQ(m_log->take(), Events({"on 60"}));
    runBlocks(50); // up to the fourth sixteenth
    EXPECT_EQ(m_log->take(), Events({"off 60", "on 64"}));

    m_module.addCommand({Command::Stop, {}});
    runBlocks(1);
    EXPECT_EQ(m_log->take(), Events({"off 64"}));
    runBlocks(200);
    EXPECT_EQ(m_log->take(), Events()) << "a stopped song does not move on";

    // A play command while playing starts the song again at the new time.
    m_module.addCommand({Command::Play, SongTime(0, 8.0f)});
    runBlocks(1);
    m_module.addCommand({Command::Play, SongTime(0, 4.0f)});
    runBlocks(1);
    EXPECT_EQ(m_log->take(), Events({"on 67", "off 67", "on 64"}));
}

TEST_F(SequencerModuleBlocks, APlayAndAStopInOneBlockStartAndStopTheSongWithoutAdvancingIt)
{
    m_module.setSynthesizer(m_synthesizerModule);
    m_module.addCommand({Command::Play, SongTime()});
    m_module.addCommand({Command::Stop, {}});
    runBlocks(100);
    EXPECT_EQ(m_log->take(), Events());
    EXPECT_EQ(m_song->timing()->currentSongTime(), SongTime());
    EXPECT_FALSE(m_song->isCompleted());
}

TEST_F(SequencerModuleBlocks, CommandsWaitForALiveSynthesizerModule)
{
    m_module.addCommand({Command::Play, SongTime()});
    runBlocks(3);
    std::weak_ptr<Toneforge::SynthesizerAudioweaveModule> expired;
    {
        auto gone = std::make_shared<Toneforge::SynthesizerAudioweaveModule>();
        gone->setSynthesizer(SequencerTest::synthesizer(1));
        expired = gone;
    }
    m_module.setSynthesizer(expired);
    runBlocks(3);
    auto empty = std::make_shared<Toneforge::SynthesizerAudioweaveModule>();
    m_module.setSynthesizer(empty);
    runBlocks(3);
    EXPECT_EQ(m_song->timing()->currentSongTime(), SongTime());

    m_module.addCommand({Command::Stop, {}});
    m_module.addCommand({Command::Play, SongTime(0, 4.0f)});
    m_module.setSynthesizer(m_synthesizerModule);
    runBlocks(1);
    EXPECT_EQ(m_log->take(), Events({"on 64"})) << "the queued commands in order, then the block";
}

// Another thread changing the synthesizer holds the synthesizer module's mutex: the sequencer keeps
// off it for that block, as the synthesizer module does, and goes on afterwards.
TEST_F(SequencerModuleBlocks, SkipsABlockWhileTheSynthesizerIsBeingChanged)
{
    m_module.setSynthesizer(m_synthesizerModule);
    m_synthesizerModule->synthesizerMutex().lock();
    m_module.addCommand({Command::Play, SongTime()});
    runBlocks(5);
    m_synthesizerModule->synthesizerMutex().unlock();
    EXPECT_EQ(m_log->take(), Events());
    runBlocks(1);
    EXPECT_EQ(m_log->take(), Events({"on 60"}));
}

// The synthesizer module tells whoever replaces its synthesizer while it runs to hold its mutex. The
// sequencer module reads the synthesizer only under that mutex too, so the audio thread never copies
// the pointer while another thread replaces it (and frees the old synthesizer). A race that the
// thread sanitizer build reports.
TEST_F(SequencerModuleBlocks, ReadsTheSynthesizerOnlyUnderTheSynthesizerModulesMutex)
{
    m_module.setSynthesizer(m_synthesizerModule);
    m_module.addCommand({Command::Play, SongTime()});
    std::atomic<bool> replacing{true};
    std::thread audio([&] {
        std::vector<float> samples(blockFrames);
        float* out[] = {samples.data()};
        while (replacing.load()) {
            m_module.process(nullptr, nullptr, blockFrames, Audioweave::CallbackTime{});
            m_synthesizerModule->process(nullptr, out, blockFrames, Audioweave::CallbackTime{});
        }
    });
    for (int change = 0; change < 500; ++change) {
        auto replacement = SequencerTest::synthesizer(1);
        replacement->prepareForOperation();
        QMutexLocker lock(&m_synthesizerModule->synthesizerMutex());
        m_synthesizerModule->setSynthesizer(std::move(replacement));
    }
    replacing.store(false);
    audio.join();
    EXPECT_GT(m_song->timing()->currentSongTime(), SongTime());
}

// The sequencer's blocks run on the audio thread: playing a song again, with its note events and
// the synthesizer's cycles, allocates nothing (the first play may size the voices' overtones).
TEST_F(SequencerModuleBlocks, PlayingASongAllocatesNothingOnTheAudioThread)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    m_synthesizerModule->setSynthesizer(SequencerTest::synthesizer(1));
    int inputs = 0, outputs = 1;
    ASSERT_TRUE(m_synthesizerModule->prepare(inputs, outputs));
    m_module.setSynthesizer(m_synthesizerModule);
    std::vector<float> samples(blockFrames);
    float* out[] = {samples.data()};
    auto playThrough = [&] {
        m_module.addCommand({Command::Play, SongTime()});
        KorvTest::AllocationCounter counter;
        for (int block = 0; block < 250; ++block) {
            m_module.process(nullptr, nullptr, blockFrames, Audioweave::CallbackTime{});
            m_synthesizerModule->process(nullptr, out, blockFrames, Audioweave::CallbackTime{});
        }
        return counter.count();
    };
    playThrough();
    ASSERT_TRUE(m_song->isCompleted());
    EXPECT_EQ(playThrough(), 0);
    EXPECT_TRUE(m_song->isCompleted());
}

namespace {

class SequencerModuleInGraph : public AudioweaveTest::PumpedGraph
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QTemporaryDir m_dir;
};

} // namespace

// Through the graph's offline driver: the sequencer module, added after the synthesizer module,
// plays the song, and the driver's file holds what an offline rendering of the same song with the
// same cycles gives, one block later. After the stop command the file falls silent.
TEST_F(SequencerModuleInGraph, PlaysASongIntoTheSynthesizerModuleAndStops)
{
    Audioweave::OfflineDriver::Settings settings;
    settings.outputPath = m_dir.filePath("song.wav");
    settings.outputChannels = 1;
    settings.blockFrames = blockFrames;
    startGraph(settings);

    auto synthesizerModule = std::make_shared<Toneforge::SynthesizerAudioweaveModule>();
    synthesizerModule->setSynthesizer(SequencerTest::synthesizer(1));
    auto sequencerModule = std::make_shared<SequencerAudioweaveModule>();
    sequencerModule->sequencer().setSong(SequencerTest::song(notes, 1, 1));
    sequencerModule->setSynthesizer(synthesizerModule);
    QFuture<bool> synthesizerAdded = add(synthesizerModule, true);
    QFuture<bool> sequencerAdded = add(sequencerModule);
    runBlocks(1);
    ASSERT_TRUE(synthesizerAdded.result());
    ASSERT_TRUE(sequencerAdded.result());

    const std::int64_t startBlock = m_driver->framesRendered() / blockFrames;
    sequencerModule->addCommand({Command::Play, SongTime()});
    constexpr int playedBlocks = 120; // 1.2 seconds, in the middle of the last note
    runBlocks(playedBlocks);
    sequencerModule->addCommand({Command::Stop, {}});
    constexpr int stoppedBlocks = 20;
    runBlocks(stoppedBlocks);
    m_network->stopDriver();

    auto offlineSynthesizer = SequencerTest::synthesizer(1);
    offlineSynthesizer->prepareForOperation();
    const std::vector<float> offline
        = Sequencer::synthesize(*offlineSynthesizer, SequencerTest::song(notes, 1, 1), blockFrames, 44100.0f, nullptr);

    Signalry::AudioFileInputUtil file(settings.outputPath);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.channelCount(), 1);
    const std::vector<float> heard = file.readAllFrames();
    const size_t first = size_t(startBlock + 1) * blockFrames;
    const size_t playedFrames = size_t(playedBlocks) * blockFrames;
    ASSERT_EQ(heard.size(), size_t(startBlock + playedBlocks + stoppedBlocks) * blockFrames);
    float loudest = 0.0f;
    for (size_t frame = 0; frame < first; ++frame)
        ASSERT_EQ(heard[frame], 0.0f) << "frame " << frame << " before the song";
    for (size_t frame = 0; frame < playedFrames; ++frame) {
        ASSERT_EQ(heard[first + frame], offline[frame]) << "frame " << frame << " of the song";
        loudest = std::max(loudest, std::fabs(offline[frame]));
    }
    EXPECT_GT(loudest, 0.1f);
    for (size_t frame = first + playedFrames + blockFrames; frame < heard.size(); ++frame)
        ASSERT_EQ(heard[frame], 0.0f) << "frame " << frame << " after the stop";
}

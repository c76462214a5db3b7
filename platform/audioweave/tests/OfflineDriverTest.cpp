/*
 * Runs a module graph through the offline driver and checks what reaches files and modules. Most
 * rendering tests use the fixture's pumped driver: they start the graph with their settings, add
 * probe modules, wait for the worker to hand them over, then pump a chosen number of blocks. The
 * pacing test instead lets the driver run by itself up to a frame limit. The remaining tests cover
 * settings that are refused and a pump call on a driver that was not started.
 */
#include <AudioweaveTest/GraphTestSupport.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/OfflineDriver.h>
#include <Signalry/AudioFileInputUtil.h>
#include <Signalry/AudioFileOutputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using Audioweave::DSPNetwork;
using Audioweave::OfflineDriver;
using AudioweaveTest::ProbeModule;
using Connection = Audioweave::DSPNetwork::NewConnection;

namespace {

class OfflineDriverTest : public AudioweaveTest::PumpedGraph
{
protected:
    // Empty so that the base fixture does not start a driver with default settings; each test
    // starts the graph itself once its settings are complete.
    void SetUp() override { }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    void writeInput(const QString& name, const std::vector<float>& frames, int channels, int rate = 44100)
    {
        Signalry::AudioFileOutputUtil output(name, channels, rate);
        ASSERT_TRUE(output.isOpen());
        // The frame count is samples divided by channels: 1400 interleaved stereo samples make 700
        // frames.
        ASSERT_TRUE(output.handle()->writeFrames(frames.data(), static_cast<int>(frames.size()) / channels));
    }

    // Removed together with the fixture, which happens after TearDown has released the network and
    // the driver.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(OfflineDriverTest, OutputFileHoldsExactlyWhatTheEndModulesProduced)
{
    OfflineDriver::Settings settings;
    settings.outputPath = path("out.wav");
    startGraph(settings);
    // A mono end module is heard on both channels; a stereo one channel by channel; both add up.
    auto mono = std::make_shared<ProbeModule>("mono", &m_journal, 0, 1);
    mono->produce
        = [](float** out, int frames, std::int64_t first) { AudioweaveTest::writeRamp(out, 1, frames, first); };
    auto stereo = std::make_shared<ProbeModule>("stereo", &m_journal, 0, 2);
    // The left channel is the negated ramp of the mono module, so the two cancel there, while the
    // right channels add up.
    stereo->produce = [](float** out, int frames, std::int64_t first) {
        AudioweaveTest::writeRamp(out, 2, frames, first);
        for (int frame = 0; frame < frames; ++frame)
            out[0][frame] *= -1.0f;
    };
    // Not added as an end module, so its constant 9 must not reach the file; if it were mixed in,
    // every sample would be off.
    auto hidden = std::make_shared<ProbeModule>("not-an-end", &m_journal, 0, 1);
    hidden->produce = [](float** out, int frames, std::int64_t) { std::fill(out[0], out[0] + frames, 9.0f); };
    // All three modules have to enter in one change. If mono and stereo began in different blocks,
    // their ramps would be shifted against each other and the left channel would not cancel.
    holdWorker();
    add(mono, true);
    add(stereo, true);
    add(hidden, false);
    releaseWorker();
    ASSERT_TRUE(m_network->waitForChanges(AudioweaveTest::settleTimeoutMilliseconds));
    m_driver->pump(3);
    // The driver is stopped before the file is read back, so that the reader sees the finished
    // output.
    m_network->stopDriver();

    Signalry::AudioFileInputUtil input(path("out.wav"));
    ASSERT_TRUE(input.isOpen());
    EXPECT_EQ(input.channelCount(), 2);
    EXPECT_EQ(input.sampleRate(), 44100);
    const std::vector<float> frames = input.readAllFrames();
    ASSERT_EQ(frames.size(), 3u * 512u * 2u);
    // At frame 0 the mono ramp is 0.0005 and the stereo module's second channel 0.2505, so the
    // file must hold 0 on the left and 0.251 on the right.
    for (std::int64_t frame = 0; frame < 3 * 512; ++frame) {
        const float ramp0 = AudioweaveTest::rampValue(frame, 0);
        ASSERT_EQ(frames[frame * 2], ramp0 - ramp0) << frame;
        ASSERT_EQ(frames[frame * 2 + 1], ramp0 + AudioweaveTest::rampValue(frame, 1)) << frame;
    }
}

TEST_F(OfflineDriverTest, InputCollectorFeedsTheInputFileToItsListeners)
{
    // 700 frames do not divide evenly into blocks of 256, which forces a short block at the end.
    std::vector<float> recorded(2 * 700);
    for (std::size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = static_cast<float>(i) / 2048.0f;
    writeInput(path("in.wav"), recorded, 2);
    OfflineDriver::Settings settings;
    settings.inputPath = path("in.wav");
    settings.blockFrames = 256;
    startGraph(settings);
    EXPECT_EQ(m_driver->format().inputChannels, 2);

    auto listener = std::make_shared<ProbeModule>("listener", &m_journal, 2, 0);
    // The channels are crossed on purpose: source channel 1 goes to input 0 and channel 0 to input
    // 1, so a graph that ignored the channel numbers would fail the comparison below.
    add(listener, true,
        {Connection(DSPNetwork::inCollectId(), "listener", 1, 0),
            Connection(DSPNetwork::inCollectId(), "listener", 0, 1)});
    ASSERT_TRUE(m_network->waitForChanges(AudioweaveTest::settleTimeoutMilliseconds));
    EXPECT_EQ(m_driver->pump(1), 256);
    for (int frame = 0; frame < 256; ++frame) {
        ASSERT_EQ(listener->lastInputs()[0][frame], recorded[frame * 2 + 1]);
        ASSERT_EQ(listener->lastInputs()[1][frame], recorded[frame * 2]);
    }
    // The stream ends with the file: a short last block, then nothing.
    EXPECT_EQ(m_driver->pump(5), 700 - 256);
    // Of the five blocks asked for, only two carry frames: 256 and then 188, which is what the
    // listener saw last.
    EXPECT_EQ(listener->lastInputs()[0].size(), 700u - 512u);
    EXPECT_TRUE(m_driver->isFinished());
    EXPECT_EQ(m_driver->pump(1), 0);
}

TEST_F(OfflineDriverTest, WithoutInputFileTheCollectorIsSilent)
{
    startGraph({});
    auto listener = std::make_shared<ProbeModule>("listener", &m_journal, 1, 0);
    add(listener, true, {Connection(DSPNetwork::inCollectId(), "listener")});
    runBlocks(1);
    // The listener still gets a full block of the default 512 frames, filled with zeros.
    EXPECT_EQ(listener->lastInputs()[0], std::vector<float>(512, 0.0f));
}

TEST_F(OfflineDriverTest, ThreadedPacingRunsToTheFrameLimit)
{
    for (OfflineDriver::Pacing pacing : {OfflineDriver::Pacing::AsFastAsPossible, OfflineDriver::Pacing::RealTime}) {
        OfflineDriver::Settings settings;
        settings.pacing = pacing;
        // Not a multiple of the block size: seven blocks of 128 give 896 frames, so the last one
        // may contribute only 104.
        settings.frameLimit = 1000;
        settings.blockFrames = 128;
        settings.outputPath = path("paced.wav");
        auto network = DSPNetwork::instance();
        auto driver = std::make_shared<OfflineDriver>(settings);
        auto probe = std::make_shared<ProbeModule>("paced", &m_journal, 0, 1);
        probe->produce = [](float** out, int frames, std::int64_t) { std::fill(out[0], out[0] + frames, 0.5f); };
        DSPNetwork::Item item(true);
        item.setModule(probe);
        ASSERT_TRUE(network->startDriver(driver));
        QFuture<bool> added = network->addModule(item);
        // At 44100 Hz the 1000 frames last about 23 ms, so even real-time pacing ends far within
        // the ten seconds.
        EXPECT_TRUE(driver->waitUntilFinished(10000));
        EXPECT_EQ(driver->framesRendered(), 1000);
        network->stopDriver();
        // Both passes use the same path, so the second also shows that the file is started anew
        // and not appended to.
        EXPECT_EQ(Signalry::AudioFileInputUtil(path("paced.wav")).frameCount(), 1000);
        DSPNetwork::markDone(probe);
        network->waitForChanges(AudioweaveTest::settleTimeoutMilliseconds);
        // Only completion is awaited, not the result: the driver starts before the module is added
        // and may reach its limit first.
        added.waitForFinished();
    }
}

TEST_F(OfflineDriverTest, ImpossibleSettingsAreRefused)
{
    writeInput(path("48k.wav"), std::vector<float>(100, 0.0f), 1, 48000);
    struct Case
    {
        const char* name;
        OfflineDriver::Settings settings;
        QByteArray trace;
    };
    // Each case changes one field of otherwise default settings, so the expected trace can be tied
    // to that field.
    OfflineDriver::Settings zeroBlock;
    zeroBlock.blockFrames = 0;
    OfflineDriver::Settings wrongRate;
    wrongRate.inputPath = path("48k.wav");
    OfflineDriver::Settings missingInput;
    missingInput.inputPath = path("missing.wav");
    OfflineDriver::Settings unwritable;
    unwritable.outputPath = path("no/such/dir.wav");
    const std::vector<Case> cases{{"zero block", zeroBlock, "make no sense"},
        {"wrong rate", wrongRate, "the graph takes 44100 Hz"}, {"missing input", missingInput, "Could not open"},
        {"unwritable output", unwritable, "Could not create"}};
    auto network = DSPNetwork::instance();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Created anew for each case, so that lines traced by one case cannot satisfy the next.
        KorvTest::TraceCapture capture;
        EXPECT_FALSE(network->startDriver(std::make_shared<OfflineDriver>(testCase.settings)));
        EXPECT_TRUE(capture.contains(Basalt::Trace::Error, testCase.trace)) << capture.dump().constData();
        EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "The offline driver could not be opened"));
    }
    // A refused driver must not stay installed in the network.
    EXPECT_EQ(network->driver(), nullptr);
}

TEST_F(OfflineDriverTest, OnlyAPumpedDriverCanBePumped)
{
    OfflineDriver::Settings settings;
    settings.pacing = OfflineDriver::Pacing::AsFastAsPossible;
    settings.frameLimit = 64;
    // Never handed to a network and not set to pumped pacing, so pump() must render nothing and
    // return 0.
    OfflineDriver driver(settings);
    KorvTest::TraceCapture capture;
    EXPECT_EQ(driver.pump(1), 0);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "Only a started driver with pumped pacing can be pumped"));
}

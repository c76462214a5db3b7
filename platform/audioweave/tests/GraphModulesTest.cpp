/*
 * Tests the compressor, the level meter and the sample player by what they put out. They are
 * prepared and driven by hand, block by block on the test's own thread, except for one meter test
 * that goes through a graph with an offline driver. The sample player also has a loader at work:
 * playSample() queues a request, and play() waits for the loader before it processes a block.
 * Gain, falling peaks and playing positions carry over between blocks, so the order and length of
 * the blocks shape the expected values.
 */
#include <AudioweaveTest/GraphTestSupport.h>

#include <Audioweave/ModuleCompressor.h>
#include <Audioweave/ModuleLevelMeter.h>
#include <Audioweave/ModuleSamplePlayer.h>
#include <Signalry/AudioFileOutputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Audioweave::CallbackTime;
using Audioweave::ModuleCompressor;
using Audioweave::ModuleLevelMeter;
using Audioweave::ModuleSamplePlayer;

namespace {

// Buffers for driving a module by hand, block by block.
struct Block
{
    Block(int channels, int frames, float value = 0.0f)
        : data(channels, std::vector<float>(frames, value))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** channels() { return pointers.data(); }
    void clear()
    {
        for (auto& channel : data)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Takes positive levels only: 0.5 gives about -6.02, while 0 gives minus infinity and a negative
// value NaN. Callers therefore negate an inverted channel first.
float decibels(float linear)
{
    return 20.0f * std::log10(linear);
}

} // namespace

TEST(ModuleCompressor, ReducesLevelsAboveTheThresholdByTheRatio)
{
    struct Case
    {
        float inputDb;
        float thresholdDb;
        float ratio;
        float postGainDb;
        float expectedDb;
    };
    // What lies above the threshold is divided by the ratio, then the post gain is added. In the
    // third case -6 dB is 14 dB over -20, 14 / 4 = 3.5, so the result is -16.5 dB.
    const std::vector<Case> cases{
        {-30.0f, -25.0f, 5.0f, 10.0f, -20.0f}, // below the threshold: only the post gain
        {-5.0f, -25.0f, 5.0f, 10.0f, -11.0f}, // 20 dB over becomes 4 dB over, then +10
        {-6.0f, -20.0f, 4.0f, 0.0f, -16.5f}, {-6.0f, -20.0f, 1.0f, 0.0f, -6.0f}, // ratio 1 leaves the level alone
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.inputDb);
        ModuleCompressor compressor;
        compressor.m_channels = 2;
        compressor.setThreshold(testCase.thresholdDb);
        compressor.setRatio(testCase.ratio);
        compressor.setPostGain(testCase.postGainDb);
        // 7 is a count prepare() must overwrite with m_channels, in both directions.
        int inputs = 7;
        int outputs = 7;
        ASSERT_TRUE(compressor.prepare(inputs, outputs));
        EXPECT_EQ(inputs, 2);
        EXPECT_EQ(outputs, 2);
        const float level = std::pow(10.0f, testCase.inputDb / 20.0f);
        Block in(2, 4410, level);
        for (float& sample : in.data[1])
            sample = -level; // the channels are linked: the louder one rules both
        Block out(2, 4410);
        // Ten blocks, 44100 frames in all, let the gain settle; only the last sample of the last
        // block is compared.
        for (int block = 0; block < 10; ++block)
            compressor.process(in.channels(), out.channels(), 4410, CallbackTime{});
        EXPECT_NEAR(decibels(out.data[0].back()), testCase.expectedDb, 0.05f);
        EXPECT_NEAR(decibels(-out.data[1].back()), testCase.expectedDb, 0.05f);
    }
}

TEST(ModuleLevelMeter, HoldsPeaksAndLetsThemFall)
{
    ModuleLevelMeter meter;
    EXPECT_EQ(meter.channelCount(), 0);
    int inputs = 2;
    int outputs = 2;
    ASSERT_TRUE(meter.prepare(inputs, outputs));
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(meter.channelCount(), 2);

    Block in(2, 4410);
    // The peak is negative, so the expected 0.5 shows that the meter takes absolute values.
    in.data[0][100] = -0.5f;
    in.data[1][3] = 0.25f;
    meter.process(in.channels(), nullptr, 4410, CallbackTime{});
    EXPECT_FLOAT_EQ(meter.channelLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(meter.channelLevel(1), 0.25f);

    in.clear();
    meter.process(in.channels(), nullptr, 4410, CallbackTime{});
    // 4410 frames at 44100 Hz are 0.1 s, so the level falls by 2 dB, from about -6.02 to -8.02.
    // Channels outside the range read as 0.
    EXPECT_NEAR(decibels(meter.channelLevel(0)), decibels(0.5f) - 2.0f, 1e-3) << "20 dB a second for 0.1 s";
    EXPECT_EQ(meter.channelLevel(2), 0.0f);
    EXPECT_EQ(meter.channelLevel(-1), 0.0f);
}

TEST(ModuleLevelMeter, MeasuresTheInputCollectorInTheGraph)
{
    // The level meter widget's way in: an end item fed from the input collector.
    QTemporaryDir dir;
    const QString input = dir.filePath("in.wav");
    {
        // The inner scope ends the writer, so that the file is finished before the driver opens
        // it.
        Signalry::AudioFileOutputUtil output(input, 1, 44100);
        std::vector<float> samples(512, 0.125f);
        samples[10] = 0.8f;
        ASSERT_TRUE(output.handle()->writeFrames(samples.data(), 512));
    }
    auto network = Audioweave::DSPNetwork::instance();
    Audioweave::OfflineDriver::Settings settings;
    settings.inputPath = input;
    auto driver = std::make_shared<Audioweave::OfflineDriver>(settings);
    ASSERT_TRUE(network->startDriver(driver));
    auto meter = std::make_shared<ModuleLevelMeter>();
    meter->setId("level-meter-1");
    auto item = std::make_shared<Audioweave::DSPNetwork::Item>(true);
    item->setModule(meter);
    item->addConnection(Audioweave::DSPNetwork::NewConnection(network->inCollectId(), meter->id(), 0, 0));
    QFuture<bool> added = network->addModule(item);
    // Only one block is pumped, and the peak lies in it at frame 10, so the meter has to be
    // prepared before that block runs.
    ASSERT_TRUE(network->waitForChanges(AudioweaveTest::settleTimeoutMilliseconds));
    driver->pump(1);
    EXPECT_TRUE(added.result());
    EXPECT_EQ(meter->channelCount(), 1);
    EXPECT_FLOAT_EQ(meter->channelLevel(0), 0.8f);
    network->stopDriver();
}

class ModuleSamplePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int inputs = 0;
        int outputs = 2;
        ASSERT_TRUE(m_player.prepare(inputs, outputs));
        EXPECT_EQ(inputs, 0);
    }

    QString writeFile(const char* name, const std::vector<float>& frames, int channels, int rate = 44100)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        Signalry::AudioFileOutputUtil output(path, channels, rate);
        // frames holds interleaved samples, so 6 values in 2 channels are 3 frames. The writer
        // goes away on return, and the path then names a finished file.
        EXPECT_TRUE(output.handle()->writeFrames(frames.data(), static_cast<int>(frames.size()) / channels));
        return path;
    }

    // Runs one block after the loader has handled every request so far.
    Block play(int frames)
    {
        EXPECT_TRUE(m_player.waitUntilLoaded(5000));
        Block out(2, frames);
        m_player.process(nullptr, out.channels(), frames, CallbackTime{});
        return out;
    }

    QTemporaryDir m_dir;
    ModuleSamplePlayer m_player;
};

// Each note picks one channel of the file and one output. The left one plays 0.1, 0.2, 0.3 at half
// volume, the right one the negative channel at full volume; both end after 3 of the 5 frames, and
// the rest stays zero.
TEST_F(ModuleSamplePlayerTest, PlaysAFileSampleBySampleOnTheChosenOutputs)
{
    const QString stereo = writeFile("stereo.wav", {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f}, 2);
    ModuleSamplePlayer::NoteParameters left(stereo, 0.5f);
    left.setSampleChannel(0);
    left.setTargetChannel(0);
    ModuleSamplePlayer::NoteParameters right(stereo, 1.0f);
    right.setSampleChannel(1);
    right.setTargetChannel(1);
    EXPECT_TRUE(m_player.playSample(left).queued);
    EXPECT_TRUE(m_player.playSample(right).queued);

    Block out = play(5);
    EXPECT_EQ(out.data[0], (std::vector<float>{0.05f, 0.1f, 0.15f, 0.0f, 0.0f}));
    EXPECT_EQ(out.data[1], (std::vector<float>{-0.1f, -0.2f, -0.3f, 0.0f, 0.0f}));
    EXPECT_EQ(m_player.playingCount(), 0) << "both ended inside the block";
}

TEST_F(ModuleSamplePlayerTest, DefaultNoteIsHeardOnEveryOutputAndMonoFilesServeEveryChannel)
{
    const QString mono = writeFile("mono.wav", {0.5f, 0.25f}, 1);
    m_player.playSample(ModuleSamplePlayer::NoteParameters(mono));
    // Asks for channel 1 of a file that has only one, and gets that one. Output 1 then carries
    // both notes, 0.5 + 0.5 = 1.0, while output 0 carries only the first.
    m_player.playSample(mono.toUtf8(), 1.0f, 1.0f, 1, 1, false, Basalt::TimeStamp());
    Block out = play(2);
    EXPECT_EQ(out.data[0], (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(out.data[1], (std::vector<float>{1.0f, 0.5f}));
}

TEST_F(ModuleSamplePlayerTest, SpeedLoopAndLongNotesAcrossBlocks)
{
    const QString ramp = writeFile("ramp.wav", {0.0f, 1.0f, 2.0f, 3.0f}, 1);
    ModuleSamplePlayer::NoteParameters fast(ramp);
    fast.setSpeed(2.0f);
    fast.setTargetChannel(0);
    ModuleSamplePlayer::NoteParameters looped(ramp);
    looped.setSpeed(0.5f);
    looped.setLoop(true);
    looped.setTargetChannel(1);
    m_player.playSample(fast);
    m_player.playSample(looped);
    Block first = play(3);
    EXPECT_EQ(first.data[0], (std::vector<float>{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(first.data[1], (std::vector<float>{0.0f, 0.5f, 1.0f}));
    Block second = play(6);
    // Between the last frame and the first, a loop interpolates across the seam.
    EXPECT_EQ(second.data[1], (std::vector<float>{1.5f, 2.0f, 2.5f, 3.0f, 1.5f, 0.0f}));
    EXPECT_EQ(m_player.playingCount(), 1);
    m_player.stopAll();
    // One more block is run after stopAll() before the voices are counted.
    play(4);
    EXPECT_EQ(m_player.playingCount(), 0);
}

TEST_F(ModuleSamplePlayerTest, FilesAtAnotherRateKeepTheirPitch)
{
    const QString slow = writeFile("22k.wav", {0.0f, 1.0f, 2.0f}, 1, 22050);
    ModuleSamplePlayer::NoteParameters note(slow);
    note.setTargetChannel(0);
    m_player.playSample(note);
    // 22050 / 44100 makes a step of 0.5 per output frame. The last position, 2.5, lies halfway
    // between the final 2.0 and silence, hence 1.0.
    EXPECT_EQ(play(6).data[0], (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 1.0f}));
}

TEST_F(ModuleSamplePlayerTest, UnplayableRequestsAreTracedAndSilent)
{
    KorvTest::TraceCapture capture;
    const QString file = writeFile("ok.wav", {0.5f}, 1);
    m_player.playSample(ModuleSamplePlayer::NoteParameters(m_dir.filePath("missing.wav")));
    // Looped, so that a speed that slipped through would be read over and over.
    const float speeds[]
        = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float speed : speeds) {
        ModuleSamplePlayer::NoteParameters note(file);
        note.setSpeed(speed);
        note.setLoop(true);
        m_player.playSample(note);
    }
    Block out = play(4);
    EXPECT_EQ(out.data[0], std::vector<float>(4, 0.0f));
    EXPECT_EQ(m_player.playingCount(), 0);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "Could not open"));
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "A speed of 0.000000 cannot be played"));
    EXPECT_EQ(capture.count(Basalt::Trace::Error, "cannot be played"), 4);
}

TEST_F(ModuleSamplePlayerTest, ALoopFasterThanItsFileStaysInsideIt)
{
    // A step of 9 frames over a file of 4 passes the end by more than one length at once.
    const QString ramp = writeFile("ramp.wav", {0.0f, 1.0f, 2.0f, 3.0f}, 1);
    ModuleSamplePlayer::NoteParameters note(ramp);
    note.setSpeed(9.0f);
    note.setLoop(true);
    note.setTargetChannel(0);
    m_player.playSample(note);
    // The positions 0, 9, 18, 27, 36, 45 modulo 4 are 0, 1, 2, 3, 0, 1. Taking the length off just
    // once would leave 9 at 5, outside the file.
    EXPECT_EQ(play(6).data[0], (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f}));
    EXPECT_EQ(m_player.playingCount(), 1);
}

TEST_F(ModuleSamplePlayerTest, NotesBeyondTheVoicesAreDroppedNotQueuedForever)
{
    // At 1000 frames the file outlasts the block of 10, so no voice comes free and the three extra
    // notes find none.
    const QString file = writeFile("long.wav", std::vector<float>(1000, 0.001f), 1);
    KorvTest::TraceCapture capture;
    for (int note = 0; note < ModuleSamplePlayer::voiceCount + 3; ++note)
        m_player.playSample(ModuleSamplePlayer::NoteParameters(file));
    play(10);
    EXPECT_EQ(m_player.playingCount(), ModuleSamplePlayer::voiceCount);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Warning, "voices play, a note is dropped"));
}

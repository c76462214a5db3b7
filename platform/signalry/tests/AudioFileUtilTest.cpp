/*
 * Writes small sound files with AudioFileOutputUtil and reads them back with AudioFileInputUtil,
 * so the two classes are checked against each other on real files. Samples are interleaved floats
 * throughout, and the file names lie in a temporary directory owned by the fixture. The tests
 * cover exact round trips, mixing to mono, conversion to 44100 Hz, clipping in integer files, and
 * failures, which must give an empty result or a null handle along with an error trace.
 */
#include <Signalry/AudioFileInputUtil.h>
#include <Signalry/AudioFileOutputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Signalry::AudioFileInputUtil;
using Signalry::AudioFileOutputUtil;

namespace {

class AudioFileUtilTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // The output object is local, so it is destroyed before the calling test opens the file for
    // reading. writeFrames counts frames, not values: 6 values in 2 channels are 3 frames. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void writeFile(const QString& name, const std::vector<float>& frames, int channels, int rate,
        int type = AudioFileOutputUtil::wavFloat)
    {
        AudioFileOutputUtil output(name, channels, rate, type);
        ASSERT_NE(output.handle(), nullptr);
        ASSERT_TRUE(output.handle()->writeFrames(frames.data(), static_cast<int>(frames.size()) / channels));
    }

    QTemporaryDir m_dir;
};

std::vector<float> sine(double frequency, int rate, int count)
{
    std::vector<float> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return samples;
}

} // namespace

TEST_F(AudioFileUtilTest, FloatWavReadsBackExactly)
{
    // 1.5 lies beyond full scale, so a float file that clipped would be noticed.
    const std::vector<float> frames{0.25f, -0.5f, 1.5f, -1.0f, 0.0f, 0.125f};
    writeFile(path("exact.wav"), frames, 2, 44100);

    AudioFileInputUtil input(path("exact.wav"));
    ASSERT_TRUE(input.isOpen());
    EXPECT_EQ(input.channelCount(), 2);
    EXPECT_EQ(input.sampleRate(), 44100);
    EXPECT_EQ(input.frameCount(), 3);
    EXPECT_EQ(input.readAllFrames(), frames);
}

TEST_F(AudioFileUtilTest, MonoFileAveragesChannelsAndReportsRate)
{
    // Two interleaved frames, (1, 0) and (0.5, -0.5), average to 0.5 and 0.
    writeFile(path("stereo.wav"), {1.0f, 0.0f, 0.5f, -0.5f}, 2, 22050);
    int rate = 0;
    EXPECT_EQ(AudioFileInputUtil::readMonoFile(path("stereo.wav"), &rate, false), (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(rate, 22050);
}

TEST_F(AudioFileUtilTest, MonoFileResampledToGraphRateKeepsPitchAndLevel)
{
    const int count = 48000;
    writeFile(path("48k.wav"), sine(1000.0, 48000, count), 1, 48000);
    int rate = 0;
    const std::vector<float> samples = AudioFileInputUtil::readMonoFile(path("48k.wav"), &rate, true);
    EXPECT_EQ(rate, 44100);
    // One second of sound must stay one second. This is an ASSERT because the loop below indexes
    // the result up to 42999.
    ASSERT_NEAR(static_cast<double>(samples.size()), 44100.0, 2.0);
    // Away from the edges the result is the same sine, sampled at 44100 Hz.
    const std::vector<float> expected = sine(1000.0, 44100, 44100);
    double worst = 0.0;
    // Comparing sample by sample also catches a delay: at 1000 Hz a shift by one sample changes
    // the value by up to about 0.07, far over the limit of 2e-3.
    for (std::size_t i = 1000; i < 43000; ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(samples[i] - expected[i])));
    EXPECT_LT(worst, 2e-3);
}

TEST_F(AudioFileUtilTest, ResamplingRemovesWhatTheLowerRateCannotHold)
{
    // 30 kHz fits 96 kHz but not 44.1 kHz; it must vanish instead of folding back to 14.1 kHz.
    const std::vector<float> result = AudioFileInputUtil::resample(sine(30000.0, 96000, 9600), 96000, 44100);
    double peak = 0.0;
    // Adding 200 to i, instead of subtracting it from the unsigned size, avoids a wraparound for a
    // short result.
    for (std::size_t i = 200; i + 200 < result.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(result[i])));
    EXPECT_LT(peak, 0.01);
}

TEST_F(AudioFileUtilTest, UnreadableFilesGiveNothingAndATrace)
{
    QFile broken(path("broken.wav"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF\x10\0\0\0WAVEfmt garbage that is no header");
    broken.close();

    for (const QString& name : {path("missing.wav"), path("broken.wav")}) {
        // A new capture for each name, so the trace of the first file cannot satisfy the check for
        // the second.
        KorvTest::TraceCapture capture;
        // The impossible rate -1 shows that a failed read leaves the caller's variable untouched.
        int rate = -1;
        EXPECT_TRUE(AudioFileInputUtil::readMonoFile(name, &rate, true).empty());
        EXPECT_EQ(rate, -1);
        EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "AudioFileInputUtil::AudioFileInputUtil # Could not open"))
            << capture.dump().constData();
    }
}

TEST_F(AudioFileUtilTest, AFileOfTooLowARateIsNotResampled)
{
    // A header of 1 Hz makes every frame a second: a few kilobytes would take hours of samples.
    writeFile(path("1hz.wav"), {0.25f, 0.5f, 0.75f}, 1, 1);
    KorvTest::TraceCapture capture;
    int rate = -1;
    // At 44100 Hz these three frames would grow to 132300 samples; the read is refused and the
    // rate stays at -1.
    EXPECT_TRUE(AudioFileInputUtil::readMonoFile(path("1hz.wav"), &rate, true).empty());
    EXPECT_EQ(rate, -1);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "has 1 samples a second, too few for a recording"));
    // Read as it is, it is only its three frames.
    EXPECT_EQ(
        AudioFileInputUtil::readMonoFile(path("1hz.wav"), &rate, false), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(rate, 1);
}

TEST_F(AudioFileUtilTest, OutputThatCannotBeCreatedHasNoHandle)
{
    KorvTest::TraceCapture capture;
    AudioFileOutputUtil output(path("no-such-dir/out.wav"), 1, 44100);
    EXPECT_EQ(output.handle(), nullptr);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "Could not create"));

    // A file without channels is refused too, although its directory exists.
    AudioFileOutputUtil noChannels(path("zero.wav"), 0, 44100);
    EXPECT_FALSE(noChannels.isOpen());
}

TEST_F(AudioFileUtilTest, PcmFilesClipInsteadOfWrapping)
{
    // 2 and -3 must stop at full scale with their signs kept. The highest 24-bit value is
    // 8388607/8388608, about 1.2e-7 below 1, hence the tolerance of 1e-6.
    writeFile(path("pcm24.wav"), {2.0f, -3.0f, 0.5f}, 1, 44100, AudioFileOutputUtil::wavPcm24);
    AudioFileInputUtil input(path("pcm24.wav"));
    const std::vector<float> frames = input.readAllFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[0], 1.0f, 1e-6);
    EXPECT_NEAR(frames[1], -1.0f, 1e-6);
    EXPECT_NEAR(frames[2], 0.5f, 1e-6);
}

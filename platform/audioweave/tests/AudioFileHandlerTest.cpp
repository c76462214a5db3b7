/*
 * Tests writing sound files through AudioFileHandler, where a caller puts frames into a handle and
 * a writer thread carries them to disk. A test gets a handle from writeFile(), hands in frames,
 * gives the handle up with done() and waits with waitUntilClosed() before it reads the file back,
 * since the data is complete only then. Where samples are compared for equality, m_normalize is
 * switched off before the first frame, because normalizing would rescale them.
 */
#include <Audioweave/AudioFileHandler.h>
#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using Audioweave::AudioFileHandler;
using Basalt::AudioSampleFormat;

namespace {

constexpr int wavFloat = 0x010006;
constexpr int wavPcm24 = 0x010003;

class AudioFileHandlerTest : public ::testing::Test
{
protected:
    QByteArray path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toUtf8(); }

    std::vector<float> readBack(const QByteArray& name) const
    {
        return Signalry::AudioFileInputUtil(QString::fromUtf8(name)).readAllFrames();
    }

    // Declared before m_handler and so destroyed after it: the handler is released while the
    // directory holding its files still exists.
    QTemporaryDir m_dir;
    std::shared_ptr<AudioFileHandler> m_handler = AudioFileHandler::instance();
};

} // namespace

TEST_F(AudioFileHandlerTest, FramesHandedInOnAnotherThreadReachTheFile)
{
    m_handler->start();
    AudioFileHandler::Handle* handle
        = m_handler->writeFile(path("take.wav"), 2, 44100, wavFloat, AudioSampleFormat::Float32);
    ASSERT_NE(handle, nullptr);
    handle->m_normalize = false;
    std::vector<float> expected;
    std::thread audio([&] {
        std::vector<float> block(2 * 300);
        for (int round = 0; round < 50; ++round) {
            // The numerator runs from 0 to 29999 over the 50 blocks, so each sample has its own
            // value and a lost, repeated or swapped block shows.
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<float>(round * block.size() + i) / 100000.0f;
            ASSERT_TRUE(handle->writeFrames(block.data(), 300));
            expected.insert(expected.end(), block.begin(), block.end());
        }
        m_handler->done(handle);
    });
    // The join also makes expected, which the other thread filled, ready to be read here.
    audio.join();
    ASSERT_TRUE(m_handler->waitUntilClosed(10000));
    EXPECT_EQ(readBack(path("take.wav")), expected);
}

TEST_F(AudioFileHandlerTest, WaitingForClosedFilesWhileTheyCloseTouchesNoClosedHandle)
{
    // The writer closes handles while another thread looks at the handles still open.
    m_handler->start();
    std::vector<AudioFileHandler::Handle*> handles;
    for (int file = 0; file < 64; ++file) {
        const QByteArray name = path("many-") + QByteArray::number(file) + ".wav";
        AudioFileHandler::Handle* handle = m_handler->writeFile(name, 1, 44100, wavFloat, AudioSampleFormat::Float32);
        ASSERT_NE(handle, nullptr);
        handle->m_normalize = false;
        const float frame = 0.5f;
        handle->writeFrames(&frame, 1);
        handles.push_back(handle);
    }
    std::atomic<bool> allClosed{false};
    std::thread waiter([&] {
        while (!allClosed.load())
            m_handler->waitUntilClosed(0);
    });
    for (AudioFileHandler::Handle* handle : handles)
        m_handler->done(handle);
    // EXPECT and not ASSERT: an early return would skip the join, and destroying a joinable
    // std::thread ends the program.
    EXPECT_TRUE(m_handler->waitUntilClosed(10000));
    allClosed.store(true);
    waiter.join();
}

TEST_F(AudioFileHandlerTest, IntegerFramesAreConverted)
{
    struct Case
    {
        AudioSampleFormat format;
        std::vector<unsigned char> bytes;
        float expected;
    };
    // The bytes are little-endian signed integers, scaled by their full range: 00 c0 is 0xc000 or
    // -16384, and -16384 / 32768 = -0.5; 00 00 40 is 0x400000, and 4194304 / 8388608 = 0.5; the
    // 32-bit value is -2^29, and -2^29 / 2^31 = -0.25. These quotients are exact in float, so
    // EXPECT_EQ will do.
    const std::vector<Case> cases{
        {AudioSampleFormat::Int16, {0x00, 0xc0}, -0.5f},
        {AudioSampleFormat::Int24, {0x00, 0x00, 0x40}, 0.5f},
        {AudioSampleFormat::Int32, {0x00, 0x00, 0x00, 0xe0}, -0.25f},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.format));
        AudioFileHandler::Handle* handle = m_handler->writeFile(path("int.wav"), 1, 44100, wavFloat, testCase.format);
        ASSERT_NE(handle, nullptr);
        handle->m_normalize = false;
        EXPECT_TRUE(handle->writeFrames(testCase.bytes.data(), 1));
        m_handler->done(handle);
        // The cases share one file name, so each file must be closed before the next writeFile()
        // opens it again.
        ASSERT_TRUE(m_handler->waitUntilClosed(10000));
        EXPECT_EQ(readBack(path("int.wav")), std::vector<float>{testCase.expected});
    }
}

TEST_F(AudioFileHandlerTest, NormalizedFilesPeakJustBelowFullScale)
{
    AudioFileHandler::Handle* handle
        = m_handler->writeFile(path("loud.wav"), 1, 44100, wavPcm24, AudioSampleFormat::Float32);
    ASSERT_NE(handle, nullptr);
    const std::vector<float> frames{0.1f, -0.25f, 0.05f};
    handle->writeFrames(frames.data(), 3);
    m_handler->done(handle);
    ASSERT_TRUE(m_handler->waitUntilClosed(10000));
    const std::vector<float> result = readBack(path("loud.wav"));
    ASSERT_EQ(result.size(), 3u);
    // The loudest sample, -0.25, is raised to 0.98855 in size. The others get the same factor, so
    // 0.1 ends at 0.1 / 0.25 = 0.4 of the peak.
    EXPECT_NEAR(result[1], -0.98855f, 1e-5);
    EXPECT_NEAR(result[0], 0.98855f * 0.4f, 1e-5);
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(path("loud.wav.normalizing"))));
}

TEST_F(AudioFileHandlerTest, FramesBeyondTheRingAreDroppedAndCounted)
{
    // The writer is not started by hand; it runs, but cannot empty 4 seconds in no time.
    AudioFileHandler::Handle* handle
        = m_handler->writeFile(path("over.wav"), 1, 100, wavFloat, AudioSampleFormat::Float32);
    ASSERT_NE(handle, nullptr);
    handle->m_normalize = false;
    // At 100 Hz, 4 seconds are 400 frames, so 401 cannot fit even into an empty ring. The call is
    // refused whole: all 401 frames count as dropped, not just the one too many.
    const std::vector<float> tooMany(401, 0.5f);
    EXPECT_FALSE(handle->writeFrames(tooMany.data(), 401));
    EXPECT_EQ(handle->droppedFrames(), 401);
    KorvTest::TraceCapture capture;
    m_handler->done(handle);
    ASSERT_TRUE(m_handler->waitUntilClosed(10000));
    EXPECT_TRUE(capture.contains(Basalt::Trace::Warning, "401 frames of"));
}

TEST_F(AudioFileHandlerTest, ImpossibleFilesGiveNoHandle)
{
    // A directory that does not exist, a channel count of 0 and a format outside the enum;
    // together they must leave exactly three errors.
    KorvTest::TraceCapture capture;
    EXPECT_EQ(m_handler->writeFile(path("none/x.wav"), 1, 44100, wavFloat, AudioSampleFormat::Float32), nullptr);
    EXPECT_EQ(m_handler->writeFile(path("zero.wav"), 0, 44100, wavFloat, AudioSampleFormat::Float32), nullptr);
    EXPECT_EQ(m_handler->writeFile(path("fmt.wav"), 1, 44100, wavFloat, static_cast<AudioSampleFormat>(9)), nullptr);
    EXPECT_EQ(capture.count(Basalt::Trace::Error, "AudioFileHandler::writeFile #"), 3) << capture.dump().constData();
}

// A plain TEST, since the fixture's m_handler would keep the handler alive beyond the inner scope.
TEST(AudioFileHandlerLifetime, ReleasingTheHandlerFinishesOpenFilesAndKeepsTheirHandles)
{
    QTemporaryDir dir;
    const QByteArray name = dir.filePath("unfinished.wav").toUtf8();
    AudioFileHandler::Handle* handle = nullptr;
    const float frame = 0.5f;
    {
        auto handler = AudioFileHandler::instance();
        handle = handler->writeFile(name, 1, 44100, wavFloat, AudioSampleFormat::Float32);
        ASSERT_NE(handle, nullptr);
        handle->m_normalize = false;
        handle->writeFrames(&frame, 1);
    }
    // Nothing waits here, so releasing the handler has to write out the queued frame and close the
    // file before it returns.
    EXPECT_EQ(Signalry::AudioFileInputUtil(QString::fromUtf8(name)).readAllFrames(), std::vector<float>{0.5f});
    // The audio thread may not have heard yet: its frames go nowhere, into memory that is still there.
    handle->writeFrames(&frame, 1);
    EXPECT_EQ(handle->channelCount(), 1);
    AudioFileHandler::instance()->done(handle); // freed here; the leak checker sees if it is not
    EXPECT_EQ(Signalry::AudioFileInputUtil(QString::fromUtf8(name)).readAllFrames(), std::vector<float>{0.5f});
}

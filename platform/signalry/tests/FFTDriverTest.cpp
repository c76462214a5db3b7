/*
 * Feeds synthetic signals to FFTDriver and checks the frames it produces, then checks FFTHistory,
 * which stores such frames for later reading. The driver collects input of any block size, makes a
 * frame at each hop, keeps the latest ones in a ring and passes each to its listeners during
 * input. It must be prepared first, and a listener has to be removed before it is destroyed. Two
 * tests run input on a second thread, to check removing a listener and reading a history while it
 * grows.
 */
#include <Signalry/FFTDriver.h>
#include <Signalry/FFTHistory.h>
#include <Signalry/Spectrogram.h>

#include <KorvTest/AllocationCounter.h>
#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

using Signalry::FFTDriver;
using Signalry::FFTFrame;
using Signalry::FFTHistory;

namespace {

constexpr float sampleRate = 44100.0f;

std::vector<float> sine(float frequency, float amplitude, int count)
{
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return samples;
}

// Copies numbers out of each frame, since the ring soon drops old frames. Despite its name,
// firstRaw collects the newest sample of each frame, raw[size - 1]. The growing vectors allocate,
// so this listener does not suit the allocation test.
struct RecordingListener : FFTDriver::Listener
{
    std::vector<std::int64_t> indices;
    std::vector<std::int64_t> ends;
    std::vector<float> firstRaw;
    void fftFrame(const FFTFrame& frame) override
    {
        indices.push_back(frame.index);
        ends.push_back(frame.endSample);
        firstRaw.push_back(frame.raw[frame.size - 1]);
    }
};

// Atomic members let the test thread watch a callback that runs on the input thread. The yield
// while running is set widens the time in which a removal can meet a callback in progress.
struct CountingListener : FFTDriver::Listener
{
    std::atomic<int> calls{0};
    std::atomic<bool> running{false};
    void fftFrame(const FFTFrame&) override
    {
        running = true;
        ++calls;
        std::this_thread::yield();
        running = false;
    }
};

} // namespace

TEST(FFTDriverTest, PrepareRoundsTheWindowUpToAPowerOfTwo)
{
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.08f));
    // 0.08 s at 44100 Hz is 3528 samples, rounded up to 4096; the bins are 4096 / 2 + 1 = 2049,
    // including both ends.
    EXPECT_EQ(driver.fftSize(), 4096);
    EXPECT_EQ(driver.hop(), 256);
    EXPECT_EQ(driver.binCount(), 2049);
    EXPECT_NEAR(driver.binToFrequency(driver.frequencyToBin(440.0f)), 440.0f, 1e-3f);
    // Preparing again replaces the earlier setup: 0.02 s at 48000 Hz is 960 samples, rounded up to
    // 1024.
    ASSERT_TRUE(driver.prepare(48000.0f, 0.02f));
    EXPECT_EQ(driver.fftSize(), 1024);
}

TEST(FFTDriverTest, InvalidParametersLeaveItUnprepared)
{
    KorvTest::TraceCapture traces;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float rate;
        float seconds;
        int hop;
        int ring;
    };
    // One parameter is wrong in each case. 100 s would be 4410000 samples and 0.001 s only about
    // 44, and both window lengths are refused.
    for (const Case& c : {Case{0.0f, 0.08f, 256, 4}, Case{nan, 0.08f, 256, 4}, Case{sampleRate, -1.0f, 256, 4},
             Case{sampleRate, 100.0f, 256, 4}, Case{sampleRate, 0.001f, 256, 4}, Case{sampleRate, 0.08f, 0, 4},
             Case{sampleRate, 0.08f, 256, 0}}) {
        FFTDriver driver;
        EXPECT_FALSE(driver.prepare(c.rate, c.seconds, c.hop, c.ring)) << c.rate << " " << c.seconds << " " << c.hop;
        EXPECT_FALSE(driver.isPrepared());
        // Input to an unprepared driver must be ignored without producing a frame.
        const float block[4] = {1, 2, 3, 4};
        driver.input(block, 4);
        EXPECT_EQ(driver.frameCount(), 0);
    }
}

// Frames come every hop whatever the block sizes, each ending at the input it has seen.
TEST(FFTDriverTest, FramesComeEveryHopAcrossBlocksOfAnySize)
{
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.005f, 64, 4)); // 256 samples
    RecordingListener listener;
    ASSERT_TRUE(driver.addListener(&listener));
    // The same listener is accepted once only; a second entry would double the recorded frames.
    EXPECT_FALSE(driver.addListener(&listener));
    // Each value equals the number of samples fed once it has arrived, so the last value of a
    // frame must match its endSample.
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1);
    size_t at = 0;
    // The sizes add up to 1000. 1 + 63 completes a hop exactly at the end of a block, 7 completes
    // none, and 300 and 529 hold several hops each.
    for (int block : {1, 63, 100, 7, 300, 529}) {
        driver.input(ramp.data() + at, block);
        at += size_t(block);
    }
    ASSERT_EQ(at, ramp.size());
    // 1000 samples hold 15 whole hops of 64; the remaining 40 make no frame but still count in
    // processedSamples.
    ASSERT_EQ(listener.indices.size(), 15u);
    for (size_t k = 0; k < listener.indices.size(); ++k) {
        EXPECT_EQ(listener.indices[k], std::int64_t(k));
        EXPECT_EQ(listener.ends[k], std::int64_t((k + 1) * 64));
        EXPECT_EQ(listener.firstRaw[k], float((k + 1) * 64)); // the last sample of the frame
    }
    EXPECT_EQ(driver.processedSamples(), 1000);
    // The ring holds the last four frames; the first frame's early part is the zeros before input.
    EXPECT_FALSE(driver.frame(10).isValid());
    const FFTFrame last = driver.latestFrame();
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.index, 14);
    // The window ends at 960 and starts at 704, where the ramp has the value 705.
    EXPECT_EQ(last.startSample(), 15 * 64 - 256);
    EXPECT_EQ(last.raw[0], float(15 * 64 - 256 + 1));
    driver.removeListener(&listener);
}

TEST(FFTDriverTest, SineIsSeenAtItsBinAndAmplitude)
{
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.08f));
    const float frequency = 440.0f;
    // 8192 samples are twice the window, so the latest frame holds no zeros from before the input.
    const std::vector<float> samples = sine(frequency, 0.5f, 8192);
    driver.input(samples.data(), int(samples.size()));
    const FFTFrame frame = driver.latestFrame();
    ASSERT_TRUE(frame.isValid());
    // 440 Hz lies at 440 * 4096 / 44100 = 40.87, so the strongest bin is 41 and the refined offset
    // should be about -0.13.
    const int bin = int(std::lround(driver.frequencyToBin(frequency)));
    const Signalry::Spectrogram::Peak peak = Signalry::Spectrogram::refinePeak(
        frame.magnitudes[bin - 1], frame.magnitudes[bin], frame.magnitudes[bin + 1]);
    EXPECT_NEAR(float(bin) + peak.offset, driver.frequencyToBin(frequency), 0.05f);
    // The magnitudes are scaled so that a sine of amplitude 0.5 peaks near 0.125; the factor 4
    // brings back the amplitude.
    EXPECT_NEAR(4.0f * peak.magnitude, 0.5f, 0.03f);
    EXPECT_FLOAT_EQ(frame.spectrumMax, frame.magnitudes[bin]);
}

TEST(FFTDriverTest, NonFiniteInputCountsAsZero)
{
    FFTDriver driver;
    // The window is 256 samples, the same as the hop, so a single block gives one frame made only
    // of bad values. One NaN reaching the transform would spread to the bins.
    ASSERT_TRUE(driver.prepare(sampleRate, 0.005f, 256, 2));
    std::vector<float> samples(256, std::numeric_limits<float>::quiet_NaN());
    samples[3] = std::numeric_limits<float>::infinity();
    driver.input(samples.data(), 256);
    const FFTFrame frame = driver.latestFrame();
    ASSERT_TRUE(frame.isValid());
    for (int b = 0; b < frame.binCount; ++b)
        ASSERT_EQ(frame.magnitudes[b], 0.0f);
}

TEST(FFTDriverTest, InputAllocatesNothingAfterPrepare)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs the sanitizer build";
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.08f));
    RecordingListener unused;
    CountingListener listener;
    ASSERT_TRUE(driver.addListener(&listener));
    const std::vector<float> samples = sine(1000.0f, 0.5f, 44100);
    // Counting starts after the setup and the test signal, which may allocate, so only input and
    // the callbacks are measured.
    KorvTest::AllocationCounter counter;
    // 86 blocks of 512 samples hold two hops each, which gives 172 frames.
    for (size_t at = 0; at + 512 <= samples.size(); at += 512)
        driver.input(samples.data() + at, 512);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(listener.calls.load(), 100);
    driver.removeListener(&listener);
}

// Removing a listener from another thread while input runs: once removeListener returns, the
// listener is not running and is not called again.
TEST(FFTDriverTest, ListenerRemovedWhileInputRunsIsNotCalledAfterwards)
{
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.003f, 16, 2));
    // Built at full size at once: the atomics make the elements impossible to move, and the driver
    // keeps their addresses.
    std::vector<CountingListener> listeners(FFTDriver::listenerCapacity);
    for (CountingListener& listener : listeners)
        ASSERT_TRUE(driver.addListener(&listener));
    CountingListener extra;
    {
        KorvTest::TraceCapture traces;
        EXPECT_FALSE(driver.addListener(&extra)); // full
    }
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const std::vector<float> block(64, 0.1f);
        while (!stop)
            driver.input(block.data(), 64);
    });
    for (CountingListener& listener : listeners) {
        // Waiting for ten calls makes sure that the listener is in use when it is removed.
        while (listener.calls < 10)
            std::this_thread::yield();
        driver.removeListener(&listener);
        EXPECT_FALSE(listener.running.load());
        // The count is read after the removal; a late call during the pause would change it.
        const int calls = listener.calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(listener.calls.load(), calls);
    }
    // The removals have freed the places, so the listener refused above now fits.
    EXPECT_TRUE(driver.addListener(&extra));
    while (extra.calls < 10)
        std::this_thread::yield();
    driver.removeListener(&extra);
    // The thread loops until stop is set, so this has to come before join.
    stop = true;
    audio.join();
}

TEST(FFTHistoryTest, AnalysisKeepsEveryFrameWithItsAutocorrelation)
{
    // A 441 Hz sine has a period of 100 samples: the autocorrelation peaks at lag 100, pair 50.
    const std::vector<float> samples = sine(441.0f, 0.5f, 44100);
    const std::shared_ptr<FFTHistory> history = FFTHistory::analyze(samples, sampleRate, 0.08f);
    ASSERT_TRUE(history);
    // 44100 / 256 is 172.27, so the last start is hop 172 at sample 44032, which makes 173
    // entries.
    EXPECT_EQ(history->sampleCount(), 44100 / 256 + 1); // every hop that starts inside the signal
    EXPECT_EQ(history->fftSize(), 4096);
    EXPECT_NEAR(history->samplesPerSecond(), sampleRate / 256.0f, 1e-3f);
    EXPECT_NEAR(history->durationSeconds(), float(44100 / 256 + 1) * 256.0f / sampleRate, 1e-3f);
    EXPECT_EQ(history->secondsToFFTSample(1.0f), 172);
    // An index outside the history gives a null pointer on either side.
    EXPECT_FALSE(history->sample(-1));
    EXPECT_FALSE(history->sample(history->sampleCount()));

    const std::shared_ptr<const Signalry::FFTSample> sample = history->sample(100);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->index(), 100);
    EXPECT_EQ(int(sample->magnitudes().size()), history->binCount());
    EXPECT_EQ(sample->timeBuffer(0).size(), 4096u);
    // Sample k starts k hops into the signal; the last one runs into zeros past the end.
    EXPECT_EQ(sample->timeBuffer(0)[0], samples[100 * 256]);
    EXPECT_EQ(sample->timeBuffer(0)[4095], samples[100 * 256 + 4095]);
    EXPECT_EQ(history->sample(0)->timeBuffer(0)[1], samples[1]);
    const std::vector<float>& last = history->sample(history->sampleCount() - 1)->timeBuffer(0);
    // Only 68 samples of the signal remain from 44032 on; the rest of the window is zeros.
    EXPECT_EQ(last[0], samples[172 * 256]);
    EXPECT_EQ(last[4095], 0.0f);
    EXPECT_EQ(sample->timeBuffer(1).size(), 4096u);
    // Buffers 0 and 1 exist; the next index gives an empty buffer.
    EXPECT_TRUE(sample->timeBuffer(2).empty());
    EXPECT_NEAR(4.0f * sample->spectrumMax(), 0.5f, 0.04f);
    const std::vector<float>& pairs = sample->spectrum2();
    ASSERT_EQ(pairs.size(), 2048u);
    // Lag 0 compares the signal with itself and is scaled to 1, which is also the largest absolute
    // value.
    EXPECT_FLOAT_EQ(pairs[0], 1.0f);
    EXPECT_FLOAT_EQ(sample->spectrum2MaxAbs(), 1.0f);
    EXPECT_GT(pairs[100], 0.9f); // lag 100 = pair 50, first value
    EXPECT_LT(pairs[50], -0.9f); // half a period
}

TEST(FFTHistoryTest, ReadersSeeAConsistentPrefixWhileAnotherThreadAppends)
{
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.003f, 32, 1));
    FFTHistory history(sampleRate, driver.fftSize(), driver.hop());
    // Appends on the thread that calls input, here the writer, while the test thread reads the
    // same history.
    struct Filler : FFTDriver::Listener
    {
        FFTHistory* history;
        void fftFrame(const FFTFrame& frame) override { history->append(frame); }
    } filler;
    filler.history = &history;
    ASSERT_TRUE(driver.addListener(&filler));
    constexpr int total = 3000;
    std::atomic<int> emitted{0};
    // A direct connection runs the counter on the writer thread. An automatic one would queue the
    // calls for the thread of the history, and no event loop runs here to deliver them.
    QObject::connect(&history, &FFTHistory::sampleAdded, &history, [&emitted] { ++emitted; }, Qt::DirectConnection);
    std::thread writer([&] {
        std::vector<float> block(32);
        for (int k = 0; k < total; ++k) {
            // Block k holds only the value k and is exactly one hop long, so it makes frame k,
            // whose newest sample is k.
            std::fill(block.begin(), block.end(), float(k));
            driver.input(block.data(), 32);
        }
    });
    int seen = 0;
    // The count may never shrink, and a sample below it must be complete at once: its index and
    // newest value have to agree with its position.
    while (seen < total) {
        const int count = history.sampleCount();
        ASSERT_GE(count, seen);
        for (int i = seen; i < count; ++i) {
            const auto sample = history.sample(i);
            ASSERT_TRUE(sample);
            ASSERT_EQ(sample->index(), i);
            ASSERT_EQ(sample->timeBuffer(0).back(), float(i));
        }
        seen = count;
    }
    // The last sample can be visible before its signal is emitted, so the signals are counted only
    // after the writer has ended.
    writer.join();
    EXPECT_EQ(emitted.load(), total);
    driver.removeListener(&filler);
}

TEST(FFTHistoryTest, FrameOfAnotherSizeIsDropped)
{
    KorvTest::TraceCapture traces;
    FFTDriver driver;
    ASSERT_TRUE(driver.prepare(sampleRate, 0.005f, 64, 1));
    const std::vector<float> block(64, 0.5f);
    driver.input(block.data(), 64);
    // The driver's window is 256 samples while this history expects 512, so the frame must be
    // dropped. The empty frame after it is dropped as well.
    FFTHistory history(sampleRate, 512, 64);
    history.append(driver.latestFrame());
    history.append(FFTFrame());
    EXPECT_EQ(history.sampleCount(), 0);
}

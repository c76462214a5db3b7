#include <Hearken/ClickDetector1.h>

#include <Signalry/FFTDriver.h>

#include <KorvTest/AllocationCounter.h>
#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using Hearken::ClickDetector;
using Hearken::ClickDetector1;

namespace {

constexpr float sampleRate = 44100.0f;
constexpr int blockFrames = 256;

// A count-in as the game plays it: a click every half second, the first of every four a fifth
// higher, each a harmonic tone with a short attack and a quick decay.
struct ClickTrack
{
    static constexpr int clickCount = 8;
    static constexpr std::int64_t interval = 22050;
    static constexpr std::int64_t firstStart = 3000;

    std::vector<ClickDetector::ClickInfo> clicks;
    std::vector<float> output;

    explicit ClickTrack(double seconds)
    {
        output.assign(size_t(seconds * sampleRate), 0.0f);
        for (int c = 0; c < clickCount; ++c) {
            ClickDetector::ClickInfo info;
            info.key = c % 4 == 0 ? 76 : 69;
            info.startSample = firstStart + c * interval;
            info.overtoneCount = 10;
            const double f0 = 440.0 * std::pow(2.0, (info.key - 69) / 12.0);
            for (int h = 0; h < info.overtoneCount; ++h) {
                info.frequencies[size_t(h)] = float(f0 * (h + 1));
                info.amplitudes[size_t(h)] = 0.5f / float(h + 1);
            }
            render(info);
            clicks.push_back(info);
        }
    }

    void render(const ClickDetector::ClickInfo& info)
    {
        const int length = int(0.2 * sampleRate);
        for (int i = 0; i < length; ++i) {
            const size_t at = size_t(info.startSample + i);
            if (at >= output.size())
                break;
            const double t = i / double(sampleRate);
            const double envelope = std::min(1.0, t / 0.001) * std::exp(-t / 0.04);
            double x = 0.0;
            for (int h = 0; h < info.overtoneCount; ++h)
                x += info.amplitudes[size_t(h)] * std::sin(2.0 * std::numbers::pi * info.frequencies[size_t(h)] * t + h);
            output[at] += float(envelope * x);
        }
    }

    // The RMS of one click over its first 0.1 s.
    float clickRms() const
    {
        double sum = 0.0;
        const int length = int(0.1 * sampleRate);
        for (int i = 0; i < length; ++i)
            sum += double(output[size_t(firstStart + i)]) * output[size_t(firstStart + i)];
        return float(std::sqrt(sum / length));
    }
};

std::vector<float> whiteNoise(size_t count, float rms, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, rms);
    std::vector<float> noise(count);
    for (float& x : noise)
        x = normal(random);
    return noise;
}

struct LoopBack
{
    std::shared_ptr<Signalry::FFTDriver> driver = std::make_shared<Signalry::FFTDriver>();
    std::shared_ptr<ClickDetector1> detector = std::make_shared<ClickDetector1>();
    std::vector<Hearken::ClickDelayEstimate> reports;

    // The game gives the driver first; a driver given after prepare serves as well.
    explicit LoopBack(bool driverFirst = true)
    {
        EXPECT_TRUE(driver->prepare(sampleRate, 0.08f));
        if (driverFirst)
            detector->setExternalFFT(driver);
        detector->prepare(sampleRate, 3);
        if (!driverFirst)
            detector->setExternalFFT(driver);
        EXPECT_GT(detector->addListener([this](const Hearken::ClickDelayEstimate& e) { reports.push_back(e); }), 0);
    }

    // Block by block, telling the detector of each click in the block before the block is heard,
    // as the game's synthesizer does.
    void run(const ClickTrack& track, const std::vector<float>& input)
    {
        size_t next = 0;
        for (size_t at = 0; at + blockFrames <= input.size(); at += blockFrames) {
            while (next < track.clicks.size() && track.clicks[next].startSample < std::int64_t(at + blockFrames))
                detector->addClickInfo(track.clicks[next++]);
            driver->input(input.data() + at, blockFrames);
        }
    }
};

std::vector<float> delayed(const std::vector<float>& signal, int delay, float gain)
{
    std::vector<float> out(signal.size(), 0.0f);
    for (size_t i = size_t(delay); i < signal.size(); ++i)
        out[i] = gain * signal[i - size_t(delay)];
    return out;
}

} // namespace

// The click comes back 20 dB down with white noise another 20 dB under it: after eight clicks the
// filtered delay is within 5 ms of the true one.
TEST(ClickDetectorTest, LoopBackDelayIsMeasuredWithin5ms)
{
    for (float delayMs : {15.0f, 80.0f, 250.0f, 600.0f}) {
        SCOPED_TRACE(testing::Message() << delayMs << " ms");
        const ClickTrack track(5.5);
        const int delay = int(std::lround(delayMs * sampleRate / 1000.0f));
        std::vector<float> input = delayed(track.output, delay, 0.1f);
        const std::vector<float> noise = whiteNoise(input.size(), 0.01f * track.clickRms(), 7);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += noise[i];

        LoopBack loop(delayMs != 250.0f); // one case gives the driver after prepare
        loop.run(track, input);
        EXPECT_EQ(loop.detector->measuredDelayCount(), ClickTrack::clickCount);
        EXPECT_NEAR(loop.detector->filteredClickDelaySeconds() * 1000.0f, delayMs, 5.0f);
        ASSERT_FALSE(loop.reports.empty());
        for (const Hearken::ClickDelayEstimate& e : loop.reports)
            EXPECT_NEAR(e.delaySamples / sampleRate * 1000.0f, delayMs, 5.0f);
        EXPECT_EQ(loop.reports.back().measuredDelayCount, loop.detector->measuredDelayCount());
        EXPECT_EQ(loop.reports.front().filteredDelaySamples, 0.0f); // one delay is not yet a median of three
    }
}

// Noise alone, steady or in sudden bursts 10 dB louder (a fan, a passing car), measures nothing.
TEST(ClickDetectorTest, NoiseAloneMeasuresNothing)
{
    for (bool bursts : {false, true}) {
        const ClickTrack track(5.5);
        std::vector<float> noise = whiteNoise(track.output.size(), 0.01f * track.clickRms(), 11);
        for (size_t i = 0; bursts && i < noise.size(); ++i)
            noise[i] *= i % 16000 < 1800 ? 3.0f : 1.0f;
        LoopBack loop;
        loop.run(track, noise);
        EXPECT_EQ(loop.detector->measuredDelayCount(), 0) << (bursts ? "bursts" : "steady");
        EXPECT_EQ(loop.detector->filteredClickDelaySamples(), 0.0f);
        EXPECT_TRUE(loop.reports.empty());
    }
}

// Short played notes on the click's own pitches that swell over 120 ms, as bowed or blown notes
// do, with rests between them: the clicks are told of but never sound.
TEST(ClickDetectorTest, SlowlySwellingNotesOnTheClickPitchesAreNoClicks)
{
    const ClickTrack track(5.5);
    std::vector<float> music(track.output.size(), 0.0f);
    for (size_t i = 0; i < music.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double inNote = std::fmod(t + 0.3, 0.5);
        const double envelope = std::min(1.0, inNote / 0.12) * std::clamp((0.25 - inNote) / 0.05, 0.0, 1.0);
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += std::sin(2.0 * std::numbers::pi * 440.0 * h * t) / h;
        music[i] = float(0.05 * envelope * x);
    }
    LoopBack loop;
    loop.run(track, music);
    EXPECT_EQ(loop.detector->measuredDelayCount(), 0);
}

// A click heard later than a second after its start is no delay of this game.
TEST(ClickDetectorTest, DelaysBeyondASecondAreDropped)
{
    // Only the first click is played, heard 1.005 s late: inside the span followed, but too late.
    ClickTrack lone(7.0);
    lone.clicks.resize(1);
    lone.output.assign(lone.output.size(), 0.0f);
    lone.render(lone.clicks[0]);
    LoopBack loop;
    loop.run(lone, delayed(lone.output, int(1.005 * sampleRate), 0.1f));
    EXPECT_EQ(loop.detector->measuredDelayCount(), 0);
}

TEST(ClickDetectorTest, MeasuringAllocatesNothingAfterPrepare)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs the sanitizer build";
    const ClickTrack track(4.0);
    const std::vector<float> input = delayed(track.output, 3000, 0.1f);
    LoopBack loop;
    loop.reports.reserve(64);
    KorvTest::AllocationCounter counter;
    loop.run(track, input);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(loop.detector->measuredDelayCount(), 3);
}

TEST(ClickDetectorTest, WithoutPrepareOrDriverNothingIsMeasured)
{
    KorvTest::TraceCapture traces;
    const ClickTrack track(3.0);
    ClickDetector1 detector;
    detector.addClickInfo(track.clicks[0]);
    detector.prepare(sampleRate, 3);
    detector.addClickInfo(track.clicks[0]);
    EXPECT_EQ(detector.measuredDelayCount(), 0);
    EXPECT_EQ(detector.filteredClickDelaySeconds(), 0.0f);
}

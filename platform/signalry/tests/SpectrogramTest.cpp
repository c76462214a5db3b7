/*
 * Checks the window, the transform and the spectrogram built from them against signals whose
 * answers can be worked out by hand: sines, a click, silence and constants. The spectrogram tests
 * share a fixture whose window and transform agree in size, pass both to calculate and then query
 * the frames. Other cases feed sizes, hops or positions that do not fit and expect a refusal or a
 * neutral answer.
 */
#include <Signalry/AnalysisWindow.h>
#include <Signalry/FFT.h>
#include <Signalry/Spectrogram.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

using Signalry::AnalysisWindow;
using Signalry::FFT;
using Signalry::Spectrogram;

namespace {

constexpr float sampleRate = 44100.0f;

std::vector<float> sine(float frequency, float amplitude, int count, float phase = 0.3f)
{
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate + phase));
    return samples;
}

struct Analysis
{
    AnalysisWindow window;
    FFT fft;
    Spectrogram spectrogram;

    explicit Analysis(int size)
    {
        window.resize(size);
        window.setWindowFunction(AnalysisWindow::Hann);
        // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a failed
        // prepare is recorded here and the test carries on.
        EXPECT_TRUE(fft.prepare(size, false));
    }
};

} // namespace

TEST(AnalysisWindowTest, HannWeightsSumToHalfTheLength)
{
    AnalysisWindow window;
    window.setWindowFunction(AnalysisWindow::Hann);
    window.resize(1024);
    // This pins the periodic Hann form, 0.5 - 0.5 * cos(2 * pi * i / 1024). The symmetric form,
    // dividing by 1023, would sum to 511.5 and have no weight of exactly 1.
    EXPECT_NEAR(window.sum(), 512.0f, 0.01f);
    EXPECT_FLOAT_EQ(window[0], 0.0f);
    EXPECT_FLOAT_EQ(window[512], 1.0f);
}

TEST(FFTTest, ForwardThenInverseGivesTheSignalTimesTheSize)
{
    FFT fft;
    ASSERT_TRUE(fft.prepare(64, true));
    const std::vector<float> in = sine(3000.0f, 0.7f, 64);
    std::vector<std::complex<float>> spectrum(size_t(fft.binCount()));
    std::vector<float> out(64);
    fft.forward(in.data(), spectrum.data());
    fft.inverse(spectrum.data(), out.data());
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(out[size_t(i)] / 64.0f, in[size_t(i)], 1e-5f);
}

TEST(FFTTest, SizeBelowTwoIsRefused)
{
    KorvTest::TraceCapture traces;
    FFT fft;
    EXPECT_FALSE(fft.prepare(1, false));
    EXPECT_FALSE(fft.isPrepared());
}

// A sine between bins: 4 x the refined peak gives its amplitude within 0.5 dB, and the refined bin
// lies within 0.05 of the true one, wherever the sine falls between two bins.
TEST(SpectrogramTest, SineAtFractionalBinsIsMeasuredAtItsAmplitudeAndBin)
{
    struct Case
    {
        int size;
        float bin;
        float amplitude;
    };
    const Case cases[] = {
        {2048, 20.0f, 0.5f}, {2048, 20.25f, 0.5f}, {2048, 20.5f, 0.1f}, {2048, 41.75f, 0.8f},
        {4096, 9.4f, 0.3f},  {4096, 300.6f, 0.01f}, {8192, 12.1f, 1.0f}, {1024, 200.5f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " bin " << c.bin);
        Analysis analysis(c.size);
        // The inverse of frequencyToBin: bin 20.25 at size 2048 is 20.25 * 44100 / 2048, about 436
        // Hz.
        const float frequency = c.bin * sampleRate / float(c.size);
        const std::vector<float> samples = sine(frequency, c.amplitude, 4 * c.size);
        ASSERT_TRUE(analysis.spectrogram.calculate(samples, c.size / 4, analysis.fft, analysis.window, true));
        const Spectrogram& s = analysis.spectrogram;
        EXPECT_NEAR(s.frequencyToBin(frequency, sampleRate), c.bin, 1e-3f);
        // At size 2048 the hop is 512, so frame 4 covers samples 2048 to 4095 of 8192.
        const int frame = 4; // fully inside the signal
        // The search starts off the peak, so returning the start unchanged would fail: bin 20.5
        // rounds to 21 and the start is 22.
        const float found = s.findLocalMaximum(std::round(c.bin) + 1.0f, frame, 2);
        EXPECT_NEAR(found, c.bin, 0.05f);
        // A sine of amplitude 0.5 peaks at 0.125: half goes to the negative frequencies, and the
        // Hann window's mean weight of one half halves it again.
        const float amplitude = 4.0f * s.peakEnergyNear(found, frame, 2);
        EXPECT_NEAR(20.0f * std::log10(amplitude / c.amplitude), 0.0f, 0.5f);
    }
}

TEST(SpectrogramTest, FramesCoverEveryHopThatStartsInsideTheSignal)
{
    Analysis analysis(256);
    // A click at sample 1000: frame k covers k * 64 to k * 64 + 255, so frames 12 to 15 see it.
    std::vector<float> samples(1001, 0.0f);
    samples[1000] = 1.0f;
    ASSERT_TRUE(analysis.spectrogram.calculate(samples, 64, analysis.fft, analysis.window, true));
    const Spectrogram& s = analysis.spectrogram;
    // Frame 15 starts at 960 and counts although it runs past the last sample, 1000; a frame 16
    // would start at 1024, outside. The bins number 256 / 2 + 1.
    EXPECT_EQ(s.frameCount(), 16);
    EXPECT_EQ(s.frequencyBinCount(), 129);
    for (int k = 0; k < s.frameCount(); ++k) {
        const bool covers = k * 64 <= 1000 && 1000 < k * 64 + 256;
        // A click has energy in every bin, so bin 10 stands for them all. As 1000 is no multiple
        // of 64, the click misses each frame's first sample, where the Hann weight is 0.
        EXPECT_EQ(s.magnitude(k, 10) > 0.0f, covers) << "frame " << k;
    }
}

TEST(SpectrogramTest, OutsideFramesAndBinsGiveNothing)
{
    Analysis analysis(512);
    ASSERT_TRUE(analysis.spectrogram.calculate(sine(1000.0f, 0.5f, 2048), 128, analysis.fft, analysis.window, true));
    const Spectrogram& s = analysis.spectrogram;
    // 1000 Hz lies at bin 1000 * 512 / 44100, about 11.6, so the zero energy comes from the frame
    // index, not from an empty spot in the spectrum.
    for (int frame : {-1, s.frameCount()}) {
        EXPECT_EQ(s.findLocalMaximum(11.6f, frame, 2), 11.6f);
        EXPECT_EQ(s.peakEnergyNear(11.6f, frame, 2), 0.0f);
    }
    // Size 512 has bins 0 to 256. NaN never equals itself, hence the separate check below.
    for (float bin : {-3.0f, 300.0f, NAN}) {
        EXPECT_TRUE(std::isnan(bin) ? std::isnan(s.findLocalMaximum(bin, 2, 2)) : s.findLocalMaximum(bin, 2, 2) == bin);
        EXPECT_EQ(s.peakEnergyNear(bin, 2, 2), 0.0f);
    }
    EXPECT_EQ(s.magnitude(2, 257), 0.0f);
}

TEST(SpectrogramTest, SilenceHasNoPeak)
{
    Analysis analysis(512);
    ASSERT_TRUE(analysis.spectrogram.calculate(std::vector<float>(2048, 0.0f), 128, analysis.fft, analysis.window, true));
    EXPECT_EQ(analysis.spectrogram.findLocalMaximum(40.3f, 1, 3), 40.3f);
    EXPECT_EQ(analysis.spectrogram.peakEnergyNear(40.3f, 1, 3), 0.0f);
}

TEST(SpectrogramTest, MismatchedSetupIsRefused)
{
    KorvTest::TraceCapture traces;
    Analysis analysis(512);
    AnalysisWindow other;
    other.resize(256);
    Spectrogram& s = analysis.spectrogram;
    EXPECT_FALSE(s.calculate(sine(1000.0f, 0.5f, 2048), 128, analysis.fft, other, true));
    EXPECT_FALSE(s.calculate(sine(1000.0f, 0.5f, 2048), 0, analysis.fft, analysis.window, true));
    FFT unprepared;
    EXPECT_FALSE(s.calculate(sine(1000.0f, 0.5f, 2048), 128, unprepared, analysis.window, true));
    EXPECT_EQ(s.frameCount(), 0);
}

// Analyses prepared on many threads at once (as the instrument replicator's jobs do) each get a
// working transform of their own.
TEST(FFTTest, TransformsPreparedInParallelAllWork)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed; the slots are read after every
    // join.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round) {
                // Sizes run from 256 to 2048; in any one round number, each size falls to two of
                // the eight threads.
                const int size = 256 << ((t + round) % 4);
                FFT fft;
                if (!fft.prepare(size, round % 2 == 0)) {
                    ++failures[size_t(t)];
                    continue;
                }
                std::vector<float> in(static_cast<size_t>(size), 1.0f);
                std::vector<std::complex<float>> out(static_cast<size_t>(fft.binCount()));
                fft.forward(in.data(), out.data());
                if (std::abs(out[0].real() - float(size)) > 1e-2f)
                    ++failures[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int failure : failures)
        EXPECT_EQ(failure, 0);
}

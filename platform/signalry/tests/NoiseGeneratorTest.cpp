/*
 * Checks the looping noise tables of NoiseGenerator and the level scaling of AudioModifiers. Band
 * limits are given as fractions of the Nyquist frequency, and the tables are judged by a separate
 * DFT and by their RMS level. Unusable requests must give an empty table, and unusable samples
 * must be refused unchanged.
 */
#include <Signalry/AudioModifiers.h>
#include <Signalry/NoiseGenerator.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

using Signalry::AudioModifiers;
using Signalry::NoiseGenerator;

namespace {

// Power of one DFT bin, computed directly so the test does not lean on the code under test.
double binPower(const std::vector<float>& samples, int bin)
{
    std::complex<double> sum;
    // The phase advance per sample for this bin: a bin of k makes k whole turns over the table.
    const double step = -2.0 * std::numbers::pi * bin / double(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, step * double(i));
    // std::norm is the squared magnitude, which is the power wanted here.
    return std::norm(sum);
}

// The samples must not be empty, since the sum is divided by their number. A full-scale sine gives
// about 0.707.
double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

} // namespace

TEST(NoiseGenerator, EnergyStaysInsideTheBandAndTheTableLoopsWithoutASeam)
{
    NoiseGenerator generator;
    const int length = 256;
    // Bins 20 to 30 of 128: fractions 20/128 to 30/128 of the Nyquist frequency.
    const std::vector<float> table = generator.createLoopingNoiseInBand(length, 20.0f / 128, 30.0f / 128);
    ASSERT_EQ(table.size(), size_t(length));

    double inside = 0.0, outside = 0.0;
    // Bins 0 to 128 are enough, as the upper half of a real signal's spectrum mirrors them.
    for (int bin = 0; bin <= length / 2; ++bin)
        (bin >= 20 && bin <= 30 ? inside : outside) += binPower(table, bin);
    EXPECT_GT(inside, 0.0);
    // The limit is relative to the band, so it leaves room only for rounding errors.
    EXPECT_LT(outside, inside * 1e-9);

    // Played as a loop, the step from the last sample back to the first is an ordinary step.
    double largestStep = 0.0;
    for (int i = 1; i < length; ++i)
        largestStep = std::max(largestStep, double(std::fabs(table[i] - table[i - 1])));
    EXPECT_LE(std::fabs(table[0] - table[length - 1]), largestStep);
}

TEST(NoiseGenerator, BandNarrowerThanABinGetsTheNearestBin)
{
    NoiseGenerator generator;
    // 30 Hz to 30 * 2^(1/24) Hz at 44100 Hz falls between bins 11 and 12 of a 16384-sample table.
    const float low = 30.0f / 22050.0f;
    // A bin is 44100 / 16384 = 2.69 Hz wide, so the band runs from about 11.15 to 11.47 and bin 11
    // is the nearest.
    const std::vector<float> table = generator.createLoopingNoiseInBand(16384, low, low * std::pow(2.0f, 1.0f / 24));
    ASSERT_EQ(table.size(), 16384u);
    EXPECT_GT(rms(table), 0.0);
    EXPECT_GT(binPower(table, 11), 1.0);
}

TEST(NoiseGenerator, SameSeedSameTableAndNegativeSeedContinuesTheSequence)
{
    NoiseGenerator first, second;
    const auto a = first.createLoopingNoiseInBand(64, 0.1f, 0.5f);
    const auto b = first.createLoopingNoiseInBand(64, 0.1f, 0.5f);
    EXPECT_EQ(a, second.createLoopingNoiseInBand(64, 0.1f, 0.5f)); // same start on every generator
    EXPECT_NE(a, b);
    // By now the first generator has made two tables and the second one, yet the explicit seed 7
    // gives both the same start.
    EXPECT_EQ(
        first.createLoopingNoiseInBand(64, 0.1f, 0.5f, 7.0), second.createLoopingNoiseInBand(64, 0.1f, 0.5f, 7.0));
}

TEST(NoiseGenerator, InvalidRequestsGiveAnEmptyTable)
{
    struct Case
    {
        int length;
        float low;
        float high;
    };
    // In order: length too short, negative length, limits reversed, band of no width, below zero,
    // above Nyquist, not a number.
    const Case cases[] = {{1, 0.1f, 0.2f}, {-5, 0.1f, 0.2f}, {64, 0.3f, 0.2f}, {64, 0.2f, 0.2f}, {64, -0.1f, 0.2f},
        {64, 0.1f, 1.5f}, {64, std::nanf(""), 0.2f}};
    NoiseGenerator generator;
    for (const Case& c : cases) {
        KorvTest::TraceCapture capture;
        EXPECT_TRUE(generator.createLoopingNoiseInBand(c.length, c.low, c.high).empty()) << c.length << " " << c.low;
        EXPECT_TRUE(capture.contains(Basalt::Trace::Error, "NoiseGenerator::createLoopingNoiseInBand # Invalid band"));
    }
}

TEST(AudioModifiers, NormalizeGivesTheLevelOfAUnitSine)
{
    std::vector<float> samples = {0.1f, -0.3f, 0.2f, 0.05f};
    // The RMS of 0.189 needs a gain of about 3.75, which puts the peak at 1.12, well under the
    // allowed 10.
    ASSERT_TRUE(AudioModifiers::normalize(samples, 10.0f));
    EXPECT_NEAR(rms(samples), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(samples[1] / samples[0], -3.0, 1e-5); // the shape is kept
}

TEST(AudioModifiers, NormalizeRefusesUnusableTablesAndLeavesThem)
{
    std::vector<float> spike(1000, 0.0f);
    spike[3] = 1.0f; // RMS-normalised, the spike would reach about 22
    // No samples, no level to scale, NaN, infinity, and a spike whose scaled peak would exceed the
    // limit of 10.
    const std::vector<std::vector<float>> cases
        = {{}, {0.0f, 0.0f}, {1.0f, std::numeric_limits<float>::quiet_NaN()}, {1.0f, INFINITY}, spike};
    for (const auto& original : cases) {
        std::vector<float> samples = original;
        EXPECT_FALSE(AudioModifiers::normalize(samples, 10.0f));
        ASSERT_EQ(samples.size(), original.size());
        // NaN is not equal to itself, so an untouched NaN needs its own test.
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_TRUE(samples[i] == original[i] || (std::isnan(samples[i]) && std::isnan(original[i])));
    }
}

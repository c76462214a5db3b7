/*
 * Tests the analysis of a recorded note into overtone amplitudes over time, using synthetic tones
 * whose amplitudes are known. The helper replicator() prepares an object with samples, margins and
 * note; replicateOvertones() then measures the keypoints, and extrapolateDecays() appends further
 * ones to that result, so it comes second. The expected numbers follow from the window: its size
 * depends on the pitch, and a quarter of it, the hop, is the unit of the keypoint durations.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/InstrumentReplicator.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>

using Basalt::Trace;
using KorvTest::TraceCapture;
using NoteReplicator = Timbrekit::InstrumentReplicator::NoteReplicator;
using Toneforge::NoteNumber;

namespace {

constexpr float sampleRate = 44100.0f;
// Half a second at the sample rate above, far more than half of the 2048 sample window used for
// A4.
constexpr int marginFrames = 22050;
constexpr float a4Hertz = 440.0f;

using LayerTest::harmonicTone;

// The parameters before and after say how many frames at either end of samples are margin; what
// lies between them is the note. They must match the way the tone was generated, or the note is
// looked for in the wrong place.
NoteReplicator replicator(NoteNumber note, std::vector<float> samples, int before, int after, int overtones)
{
    NoteReplicator made;
    Timbrekit::InstrumentReplicator::Settings settings;
    settings.overtoneCount = overtones;
    made.setSettings(settings);
    made.setSamples(std::move(samples), before, after);
    made.setNoteNumber(note);
    made.setVolume(Toneforge::VolumeF);
    return made;
}

float decibels(float ratio)
{
    return 20.0f * std::log10(ratio);
}

TEST(NoteReplicator, TheWindowHoldsTenPeriodsAndAtLeastThirtyMilliseconds)
{
    struct Case
    {
        int note;
        int fftSize;
        int peakWidth;
        float fundamentalBin;
    };
    // The size is a power of two that holds the longer of the two spans. Thirty milliseconds are
    // 1323 samples, so A4 gets 2048 although ten of its periods take about 1002. For E2 ten
    // periods are about 5352 samples, hence 8192. Ten periods fill 2048 samples exactly at 441000
    // / 2048 = 215.3 Hz, which is why notes 56 and 57 get different sizes.
    const Case cases[] = {
        {69, 2048, 3, 440.0f * 2048 / sampleRate}, // 30 ms wins over ten periods
        {40, 8192, 2, 82.407f * 8192 / sampleRate}, // E2
        {33, 8192, 2, 55.0f * 8192 / sampleRate},
        {45, 4096, 2, 110.0f * 4096 / sampleRate},
        {56, 4096, 2, 207.652f * 4096 / sampleRate}, // just under 215.3 Hz
        {57, 2048, 2, 220.0f * 2048 / sampleRate},
        {127, 2048, 87, 12543.85f * 2048 / sampleRate},
    };
    for (const Case& c : cases) {
        const NoteReplicator::Geometry shape = NoteReplicator::geometry(NoteNumber(c.note), sampleRate);
        EXPECT_EQ(shape.fftSize, c.fftSize) << c.note;
        EXPECT_EQ(shape.hop, c.fftSize / 4) << c.note;
        EXPECT_EQ(shape.peakWidth, c.peakWidth) << c.note;
        EXPECT_NEAR(shape.fundamentalBin, c.fundamentalBin, 1e-2f) << c.note;
    }
}

TEST(NoteReplicator, AQuarterSecondNoteGetsFourteenThinningKeypointsOfItsOvertones)
{
    const std::vector<float> amplitudes = {0.5f, 0.25f, 0.1f, 0.05f};
    auto note = replicator(NoteNumber(69), harmonicTone(a4Hertz, amplitudes, 11025, marginFrames, marginFrames),
        marginFrames, marginFrames, 4);
    ASSERT_TRUE(note.replicateOvertones());
    const auto& record = note.amplitudes();
    EXPECT_EQ(record.volume(), int(Toneforge::VolumeF));
    ASSERT_EQ(record.keypointCount(), 14u);
    ASSERT_EQ(record.overtoneCount(), 4u);
    for (size_t k = 0; k < 14; ++k) {
        // Keypoints get sparser as the note goes on: ten of one hop, two of two and two of three,
        // together 20 hops or 10240 of the 11025 samples.
        const int hops = k < 10 ? 1 : k < 12 ? 2 : 3;
        EXPECT_FLOAT_EQ(record.keypointDurations()[k], hops * 512 / sampleRate) << k;
    }
    // The first frame is centred on the note's start; frames from the fourth lie inside the note.
    EXPECT_NEAR(record.amplitude(0, 0), 0.25f, 0.05f);
    for (unsigned k = 4; k < 9; ++k) {
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_NEAR(decibels(record.amplitude(k, j) / amplitudes[j]), 0.0f, 0.3f) << k << " " << j;
    }
}

TEST(NoteReplicator, ANoteWithoutRoomForHalfAWindowStartsAtTheFirstFrame)
{
    // Without a leading margin the first frame would lie two hops before the samples; the last
    // frame stays where the note puts it.
    struct Case
    {
        int before;
        size_t keypoints;
    };
    // The margin goes into both the tone and the replicator, so with 0 the samples really begin
    // with the note. Keypoint 5 lies in the steady part either way and must show the full
    // amplitude.
    for (const Case c : {Case{marginFrames, 14u}, Case{0, 13u}}) {
        auto note = replicator(
            NoteNumber(69), harmonicTone(a4Hertz, {0.5f}, 11025, c.before, marginFrames), c.before, marginFrames, 1);
        ASSERT_TRUE(note.replicateOvertones());
        EXPECT_EQ(note.amplitudes().keypointCount(), c.keypoints) << c.before;
        EXPECT_NEAR(note.amplitudes().amplitude(5, 0), 0.5f, 0.02f) << c.before;
    }
}

// For A4 the hop is 512 samples, so the limit is 1024: one sample less is refused. A refused note
// has no amplitudes, and the error trace must appear exactly when the note is refused.
TEST(NoteReplicator, ANoteShorterThanTwoHopsIsRefused)
{
    struct Case
    {
        int samples;
        bool accepted;
    };
    for (const Case c : {Case{1023, false}, Case{1024, true}, Case{0, false}}) {
        TraceCapture traces;
        auto note = replicator(NoteNumber(69), harmonicTone(a4Hertz, {0.5f}, c.samples, marginFrames, marginFrames),
            marginFrames, marginFrames, 2);
        EXPECT_EQ(note.replicateOvertones(), c.accepted) << c.samples;
        EXPECT_EQ(note.amplitudes().isDefined(), c.accepted) << c.samples;
        EXPECT_EQ(traces.contains(Trace::Error,
                      "InstrumentReplicator::NoteReplicator::replicateOvertones # Note A4 is too short: "
                          + QByteArray::number(c.samples) + " samples, window 512 samples"),
            !c.accepted)
            << traces.dump().constData();
    }
}

TEST(NoteReplicator, DecaysContinueOverFourLongKeypoints)
{
    // The amplitude halves every 0.1 s, so the mean slope since the maximum is ln 0.5 / 0.1.
    const int frames = 22050;
    std::vector<float> tone = harmonicTone(a4Hertz, {0.8f, 0.4f}, frames, marginFrames, marginFrames);
    // Scales the note and leaves the margins alone. At n = 4410, which is 0.1 s, the factor is
    // 0.5, and at 8820 it is 0.25.
    for (int n = 0; n < frames; ++n)
        tone[size_t(marginFrames + n)] *= std::pow(0.5f, n / sampleRate / 0.1f);
    auto note = replicator(NoteNumber(69), tone, marginFrames, marginFrames, 2);
    ASSERT_TRUE(note.replicateOvertones());
    // Must be read before the extrapolation, which lengthens the same record.
    const size_t measured = note.amplitudes().keypointCount();
    ASSERT_TRUE(note.extrapolateDecays());
    const auto& record = note.amplitudes();
    ASSERT_EQ(record.keypointCount(), measured + 4);
    EXPECT_EQ(std::vector<float>(record.keypointDurations().end() - 4, record.keypointDurations().end()),
        (std::vector<float> {0.5f, 1.0f, 2.0f, 4.0f}));
    for (unsigned j = 0; j < 2; ++j) {
        // Ten halvings a second, give or take the window's smoothing of the first keypoints. The
        // first added keypoint follows the last measured one by that one's duration.
        const float perSecond
            = std::log(record.amplitude(unsigned(measured + 1), j) / record.amplitude(unsigned(measured), j)) / 0.5f;
        EXPECT_NEAR(perSecond, 10.0f * std::log(0.5f), 2.0f) << j;
        // Begins with the first added keypoint against the last measured one, so the join between
        // the two parts must fall as well.
        for (size_t k = measured; k < measured + 4; ++k)
            EXPECT_LT(record.amplitude(unsigned(k), j), record.amplitude(unsigned(k - 1), j));
    }
}

TEST(NoteReplicator, SilentKeypointsAndSilentOvertonesExtrapolateFinitely)
{
    // A4 for 0.1 s, then 0.4 s of exact silence: the later keypoints measure 0. Overtones beyond
    // 85 % of the spectrum (the 60th certainly) are never measured and have no maximum.
    std::vector<float> tone = harmonicTone(a4Hertz, {0.5f}, 4410, marginFrames, marginFrames + 17640);
    // The 60th overtone of A4 would lie at 26400 Hz, above the 22050 Hz that this sample rate can
    // represent.
    auto note = replicator(NoteNumber(69), tone, marginFrames, marginFrames, 60);
    ASSERT_TRUE(note.replicateOvertones());
    const size_t measured = note.amplitudes().keypointCount();
    TraceCapture traces;
    // The result is false because some overtones could not be continued, yet the four keypoints
    // are still added for all of them, as the checks below require.
    EXPECT_FALSE(note.extrapolateDecays());
    EXPECT_TRUE(traces.contains(
        Trace::Warning, "InstrumentReplicator::NoteReplicator::extrapolateDecay # Invalid max keypoint"));
    const auto& record = note.amplitudes();
    ASSERT_EQ(record.keypointCount(), measured + 4);
    EXPECT_EQ(record.amplitude(unsigned(measured - 1), 0), 0.0f);
    // Silence invites a logarithm of 0 or a division by 0. Either would show up here as an
    // infinite value or one that is not a number.
    for (unsigned j = 0; j < 60; ++j) {
        for (unsigned k = 0; k < record.keypointCount(); ++k) {
            ASSERT_TRUE(std::isfinite(record.amplitude(k, j))) << k << " " << j;
            ASSERT_GE(record.amplitude(k, j), 0.0f) << k << " " << j;
        }
    }
    EXPECT_EQ(record.amplitude(unsigned(measured + 3), 59), 0.0f);
}

} // namespace

/*
 * Checks a single voice sample by sample, together with the cosine and noise tables its partials
 * read. PlayingVoice attaches the test layer and starts a note; the tests then change the layer's
 * definition, call prepareForCycle() to have it picked up, and step through synthesizeOneSample()
 * while inspecting the overtones. Frequencies appear as omega, the number of table entries to
 * advance per sample, with 512 entries to a period. The noise tables are process-wide and built
 * once, so the check that noise is silent without them has to run before anything builds them.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/Context.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sinusoid.h>
#include <Toneforge/Voice.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

using namespace Toneforge;
using TestLayers::Partial;

namespace {

// A length of 0 is used on purpose by several tests: it switches ramps off, so a partial has its
// full amplitude from the first sample.
Context contextWithCycle(int frames)
{
    Context context;
    context.setSamplesPerCycle(frames);
    return context;
}

// A voice with the test layer, the note started.
struct PlayingVoice
{
    // Layers are set before the note-on, because a note-on without layers traces a fatal message.
    // Key 69 is 440 Hz with the default tuning, so a partial's multiple of 2 means 880 Hz.
    explicit PlayingVoice(std::vector<Partial> partials, int key = 69, int cycle = 32)
        : definition(TestLayers::makePartials(std::move(partials)))
        , context(contextWithCycle(cycle))
    {
        voice.setLayers({definition->createLayer()});
        voice.noteOn(NoteOn(0, key, 0.8f, 1.0f), context);
    }

    // Shared with the layer: partials changed here after the note-on take effect at the voice's
    // next prepareForCycle().
    std::shared_ptr<TestLayers::PartialsLayer::Definition> definition;
    Context context;
    Voice voice;
};

} // namespace

TEST(Context, DefaultsOfTheEngine)
{
    const Context context;
    EXPECT_EQ(context.a4Ref(), 440.0f);
    EXPECT_EQ(context.sampleRate(), 44100.0f);
    EXPECT_EQ(context.samplesPerCycle(), 32);
    EXPECT_EQ(context.noteOnCount(), 0);
    // 441 frames / 44100 frames per second = 0.01 s.
    EXPECT_FLOAT_EQ(contextWithCycle(441).secondsPerCycle(), 0.01f);
}

TEST(Voice, NoteOnSetsTheNoteAndCallsTheLayersBeforeStartingTheOscillators)
{
    // Key 57 lies twelve keys below 69, so the fundamental is 440 / 2 = 220 Hz and the second
    // partial 440 Hz.
    PlayingVoice playing({{1.0f, 0.5f}, {2.0f, 0.25f}}, 57);
    const Voice& voice = playing.voice;
    EXPECT_TRUE(voice.isActive());
    EXPECT_FALSE(voice.hasOffEvent());
    EXPECT_EQ(voice.key(), 57);
    EXPECT_FLOAT_EQ(voice.velocity(), 0.8f);
    EXPECT_FLOAT_EQ(voice.fundamentalFrequency(), 220.0f);
    ASSERT_EQ(voice.overtoneCount(), 2u);
    // The layer's partials were in place when the oscillators started.
    EXPECT_FLOAT_EQ(voice.overtones()[1].omega().current, 440.0f * 512.0f / 44100.0f);
    EXPECT_FLOAT_EQ(voice.overtones()[1].amplitude().target, 0.25f);
    EXPECT_EQ(playing.definition->noteOns, 1);
}

TEST(Voice, NoteOffMarksTheReleaseAndLayersEndTheNote)
{
    PlayingVoice playing({{1.0f, 0.5f}});
    // With this off, the note-off only marks the release; the voice stays active until finish(),
    // which clears both flags.
    playing.definition->finishOnNoteOff = false;
    playing.voice.noteOff(NoteOff(0, 69, 0.0f), playing.context);
    EXPECT_TRUE(playing.voice.isActive());
    EXPECT_TRUE(playing.voice.hasOffEvent());
    playing.voice.finish();
    EXPECT_FALSE(playing.voice.isActive());
    EXPECT_FALSE(playing.voice.hasOffEvent());
}

// The fatal trace is a report only: the note still starts and the voice counts as active.
TEST(Voice, NoteOnWithoutLayersIsTracedAndStillSounds)
{
    KorvTest::TraceCapture capture;
    Voice voice;
    voice.noteOn(NoteOn(0, 60, 1.0f, 1.0f), Context());
    EXPECT_TRUE(capture.contains(Basalt::Trace::Fatal, "Voice::noteOn # No features"));
    EXPECT_TRUE(voice.isActive());
}

TEST(Voice, AmplitudeRampsOverExactlyOneCycle)
{
    struct Case
    {
        int cycle;
        std::vector<std::pair<int, float>> expected; // sample number (from 1), amplitude
    };
    const Case cases[] = {
        {32, {{1, 1.0f / 32}, {31, 31.0f / 32}, {32, 1.0f}, {40, 1.0f}}},
        {0, {{1, 1.0f}, {2, 1.0f}}}, // no cycle length: no ramp
    };
    for (const Case& c : cases) {
        PlayingVoice playing({{1.0f, 1.0f}}, 69, c.cycle);
        int sample = 0;
        for (const auto& [number, amplitude] : c.expected) {
            // Synthesizes up to the wanted sample number without restarting, so the numbers in a
            // case have to ascend.
            while (sample < number) {
                playing.voice.synthesizeOneSample();
                ++sample;
            }
            EXPECT_FLOAT_EQ(playing.voice.overtones()[0].amplitude().current, amplitude)
                << "cycle " << c.cycle << " sample " << number;
        }
        EXPECT_EQ(playing.voice.overtones()[0].amplitude().current, 1.0f); // lands exactly
    }
}

TEST(Voice, FrequencyGlidesToTheNewTargetOverTheNextCycle)
{
    PlayingVoice playing({{1.0f, 1.0f}}, 69, 4);
    playing.definition->partials[0].multiple = 2.0f; // 880 Hz from the next update on
    // The glide starts here and takes the cycle's 4 samples: omega goes from 5.108 to 10.217 in
    // steps of about 1.277, passing 6.385, 7.663 and 8.940.
    playing.voice.prepareForCycle(playing.context);
    const float from = 440.0f * 512.0f / 44100.0f;
    const float to = 2.0f * from;
    const float expected[] = {from + (to - from) / 4, from + (to - from) / 2, from + 3 * (to - from) / 4, to};
    for (float omega : expected) {
        playing.voice.synthesizeOneSample();
        EXPECT_FLOAT_EQ(playing.voice.overtones()[0].omega().current, omega);
    }
    EXPECT_EQ(playing.definition->updates, 1);
}

// The fade is linear at both ends, from 15 to 20 Hz and from 19500 to 20000 Hz. So 17.5 Hz gives
// 2.5 / 5 = 0.5 and 19750 Hz gives 250 / 500 = 0.5. Negative and NaN frequencies count as
// inaudible.
TEST(Voice, PartialsNearTheEndsOfTheAudibleRangeFadeOut)
{
    struct Case
    {
        float frequency;
        float amplitude;
    };
    const Case cases[] = {{17.5f, 0.5f}, {19750.0f, 0.5f}, {15.0f, 0.0f}, {20.0f, 1.0f}, {19500.0f, 1.0f},
        {20000.0f, 0.0f}, {30000.0f, 0.0f}, {-440.0f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        Voice::OverTone overtone;
        overtone.parameters().frequency = c.frequency;
        overtone.removeExcessFrequencies();
        EXPECT_FLOAT_EQ(overtone.parameters().amplitude, c.amplitude) << c.frequency;
    }
}

TEST(Voice, PartialsStartAtSpreadPhasesThatRepeatEveryThirteen)
{
    // The values equal 512 * (4i mod 13) / 13, rounded down. For i = 4, 16 mod 13 = 3 and 1536 /
    // 13 = 118.15, so 118. Index 13 is back at 0.
    const float phases[] = {0, 157, 315, 472, 118, 275, 433, 78, 236, 393, 39, 196, 354, 0};
    PlayingVoice playing(std::vector<Partial>(14, Partial{}));
    for (size_t i = 0; i < std::size(phases); ++i)
        EXPECT_EQ(playing.voice.overtones()[i].phase(), phases[i]) << i;
}

TEST(Voice, SineFollowsTheCosineOfItsFrequency)
{
    PlayingVoice playing({{1.0f, 0.5f}}, 69, 0);
    const Voice::OverTone& overtone = playing.voice.overtones()[0];
    EXPECT_NEAR(overtone.omega().current, 5.1084f, 1e-4);
    double largestError = 0.0;
    for (int n = 1; n <= 44100; ++n) {
        playing.voice.synthesizeOneSample();
        // Uses n and not n - 1, as the phase has already advanced once when the first output is
        // read. Being one sample off would cost up to about 0.5 * 0.063 = 0.03, far over the limit
        // below.
        const double expected = 0.5 * std::cos(2.0 * std::numbers::pi * 440.0 * n / 44100.0);
        largestError = std::max(largestError, std::fabs(overtone.output() - expected));
    }
    // Linear interpolation in a 512-entry table; the phase accumulates in single precision.
    EXPECT_LT(largestError, 2e-3);
}

// Whatever the frequency, the phase must stay in [0, 512), since it indexes the table. The 2000
// samples run well past the 8-sample glide, so both the way to the broken value and the value
// itself are covered. A NaN phase fails too, as its comparisons are false.
TEST(Voice, BrokenFrequenciesNeverHangOrLeaveTheTable)
{
    const float frequencies[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::nanf(""), 1e30f, 3e7f, -1000.0f, 44100.0f * 3.5f};
    for (float frequency : frequencies) {
        PlayingVoice playing({{1.0f, 1.0f}}, 69, 8);
        playing.definition->partials[0].multiple = frequency / 440.0f;
        playing.voice.prepareForCycle(playing.context); // glides from 440 Hz to the broken value
        for (int n = 0; n < 2000; ++n) {
            playing.voice.synthesizeOneSample();
            const Voice::OverTone& overtone = playing.voice.overtones()[0];
            ASSERT_TRUE(overtone.phase() >= 0.0f && overtone.phase() < 512.0f) << frequency;
            ASSERT_TRUE(std::isfinite(overtone.output())) << frequency;
        }
    }
    // NaN maps to standing still and a huge frequency to a finite ceiling, which keeps the phase
    // wrap bounded.
    EXPECT_EQ(Voice::OverTone().frequencyToOmega(44100.0f, std::nanf("")), 0.0f);
    EXPECT_EQ(Voice::OverTone().frequencyToOmega(44100.0f, 1e30f), Sinusoid::maxSineOmega);
}

// prepareForCycle() takes over a partial's new frequency but not its kind; that is read when a
// note starts.
TEST(Voice, KindOfAPartialChangesAtTheNextNoteOnOnly)
{
    PlayingVoice playing({{1.0f, 1.0f, true}});
    playing.definition->partials[0].isSinusoid = false;
    playing.voice.prepareForCycle(playing.context);
    EXPECT_TRUE(playing.voice.overtones()[0].isSinusoid());
    playing.voice.noteOn(NoteOn(0, 69, 1.0f, 1.0f), playing.context);
    EXPECT_FALSE(playing.voice.overtones()[0].isSinusoid());
}

TEST(Sinusoid, NoiseBandsGrowBy24PerOctaveAbove30Hz)
{
    // Before the tables exist a noise partial is silent.
    PlayingVoice before({{1.0f, 1.0f, false}}, 69, 0);
    for (int n = 0; n < 10; ++n) {
        before.voice.synthesizeOneSample();
        EXPECT_EQ(before.voice.overtones()[0].output(), 0.0f);
    }

    EXPECT_EQ(Sinusoid::initNoiseTables(), 216);
    const float* const* tables = Sinusoid::m_noiseTables.load();
    // One entry more than there are bands. The last repeats band 215, so blending a band with its
    // upper neighbour stays inside the array.
    EXPECT_EQ(Sinusoid::m_noiseTableLength.load(), 217);
    EXPECT_EQ(tables[216], tables[215]);
    EXPECT_EQ(Sinusoid::initNoiseTables(), 216);
    EXPECT_EQ(Sinusoid::m_noiseTables.load(), tables); // built once

    struct Case
    {
        float frequency;
        float band;
    };
    // The band is 24 * log2(f / 30): 120 Hz is two octaves up, so 48. For 16000 Hz that would be
    // 217.4, so it is held just under 216; below 30 Hz the result is 0.
    const Case cases[] = {{30, 0}, {60, 24}, {120, 48}, {16000, 215.99f}, {15000, 215.18f}, {10, 0}, {-5, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Sinusoid::relativeFrequencyToNoiseBand(44100.0f, c.frequency), c.band, 0.01) << c.frequency;
}

TEST(Sinusoid, NoisePartialSoundsAtTheLevelOfASineOfTheSameAmplitude)
{
    Sinusoid::initNoiseTables();
    // Band bases (30 Hz times 2^(k/24)), so the partial reads one table rather than a blend of two.
    for (float frequency : {120.0f, 480.0f, 7680.0f}) {
        PlayingVoice playing({{frequency / 440.0f, 0.5f, false}}, 69, 0);
        double sumOfSquares = 0.0;
        const int samples = 16384;
        for (int n = 0; n < samples; ++n) {
            playing.voice.synthesizeOneSample();
            const float s = playing.voice.overtones()[0].output();
            ASSERT_TRUE(std::isfinite(s));
            sumOfSquares += double(s) * s;
        }
        // A sine of amplitude 0.5 has a root mean square of 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(std::sqrt(sumOfSquares / samples), 0.5 / std::sqrt(2.0), 0.03) << frequency;
    }
}

TEST(Sinusoid, CosineTableHasAWrapEntry)
{
    EXPECT_EQ(Sinusoid::m_sinusoidTable[0], 1.0f);
    // Entry 512 repeats entry 0, so interpolating from entry 511 to the next needs no wrap.
    EXPECT_EQ(Sinusoid::m_sinusoidTable[512], Sinusoid::m_sinusoidTable[0]);
    EXPECT_NEAR(Sinusoid::m_sinusoidTable[128], 0.0f, 1e-6);
    EXPECT_EQ(Sinusoid::m_sinusoidTable[256], -1.0f);
}

TEST(Sinusoid, NoiseTablesAreBuiltOnceWhenThreadsRace)
{
    // Each thread writes its own element, and both are joined before the results are read. Either
    // call has to return the full 216, whether it built the tables or found them there.
    int bands[2] = {};
    std::thread first([&] { bands[0] = Sinusoid::initNoiseTables(); });
    std::thread second([&] { bands[1] = Sinusoid::initNoiseTables(); });
    first.join();
    second.join();
    EXPECT_EQ(bands[0], 216);
    EXPECT_EQ(bands[1], 216);
    const float* const* tables = Sinusoid::m_noiseTables.load();
    EXPECT_EQ(Sinusoid::initNoiseTables(), 216);
    EXPECT_EQ(Sinusoid::m_noiseTables.load(), tables);
}

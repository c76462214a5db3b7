/*
 * Checks a layer that gives each overtone a gain of its own, gliding in equal steps from one
 * random target near 1 to the next. The playing tests build a definition with randomizer(), hand
 * its layer to playedThrough() and step the voice cycle by cycle. The overtones come in at
 * amplitude 1, so the amplitude read back is the gain itself. One test calls update() and noteOn()
 * directly to compare the layer's inner states, and the last one sends the definition through its
 * payload without playing.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/OvertoneAmplitudeRandomizer.h>

#include <Toneforge/NoteOn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using Timbrekit::OvertoneAmplitudeRandomizer;

namespace {

// At 44100 Hz and 32 samples per cycle a glide of 0.09 to 0.11 seconds takes 124 to 151 cycles.
constexpr int shortestGlideCycles = 124;
// Both limits are rounded down, from 124.03 and 151.6 cycles. They hold for a rate of 10 targets a
// second, a mean glide of 0.1 s, so a test that uses them has to pass that rate.
constexpr int longestGlideCycles = 151;

std::shared_ptr<OvertoneAmplitudeRandomizer::Definition> randomizer(float range, float rate)
{
    auto definition = std::make_shared<OvertoneAmplitudeRandomizer::Definition>();
    definition->setRange(range);
    definition->setRate(rate);
    return definition;
}

// The overtone layer stands first in the stack, so the layer under test finds fresh amplitudes of
// 1 in each cycle and its gains do not pile up.
LayerTest::PlayedVoice playedThrough(const std::shared_ptr<Toneforge::Layer>& layer, int samplesPerCycle = 32)
{
    LayerTest::PlayedVoice played({LayerTest::overtonesAt({220.0f, 440.0f, 660.0f}), layer}, samplesPerCycle);
    played.noteOn(57, 1.0f);
    return played;
}

// With a range of 0 every target is exactly 1: the first glide rises in equal steps from silence and
// lands on 1, where the gain then stays.
TEST(OvertoneAmplitudeRandomizer, FirstGlideRisesFromSilenceInEqualStepsAndLandsOnTheTarget)
{
    LayerTest::PlayedVoice played = playedThrough(randomizer(0.0f, 10.0f)->createLayer());
    played.cycle();
    // One cycle after silence the gain equals one step, so these values predict the rest of the
    // glide: after n cycles the gain should be n steps.
    const std::vector<float> firstSteps = played.amplitudes();
    std::vector<int> landedAt(firstSteps.size(), 0);
    // 600 cycles are nearly four of the longest glides, so the later glides from 1 to 1 are
    // covered too and must not move the gain.
    for (int cycle = 2; cycle <= 600; ++cycle) {
        played.cycle();
        for (size_t i = 0; i < firstSteps.size(); ++i) {
            const float gain = played.amplitude(i);
            // The comparison is exact on purpose: adding up rounded steps could end just beside 1,
            // so the glide has to finish on the target itself.
            if (landedAt[i] == 0 && gain == 1.0f)
                landedAt[i] = cycle;
            if (landedAt[i] == 0)
                EXPECT_NEAR(gain, float(cycle) * firstSteps[i], 1e-4f) << "overtone " << i << " cycle " << cycle;
            else
                EXPECT_EQ(gain, 1.0f) << "overtone " << i << " cycle " << cycle;
        }
    }
    for (size_t i = 0; i < firstSteps.size(); ++i) {
        EXPECT_GE(landedAt[i], shortestGlideCycles) << "overtone " << i;
        EXPECT_LE(landedAt[i], longestGlideCycles) << "overtone " << i;
        // A glide that lands in cycle 125, for example, must have had steps of 1/125 = 0.008.
        EXPECT_NEAR(firstSteps[i], 1.0f / float(landedAt[i]), 1e-6f) << "overtone " << i;
    }
}

TEST(OvertoneAmplitudeRandomizer, GainsWanderWithinTheRangeAroundOne)
{
    LayerTest::PlayedVoice played = playedThrough(randomizer(0.1f, 10.0f)->createLayer());
    played.cycle();
    // The first step is a target between 0.9 and 1.1 divided by the glide's cycles, so it lies
    // between 0.9 / 151 = 0.0060 and 1.1 / 124 = 0.0089.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(played.amplitude(i), 0.9f / longestGlideCycles) << "overtone " << i;
        EXPECT_LE(played.amplitude(i), 1.1f / shortestGlideCycles) << "overtone " << i;
    }
    // Even the longest first glide is over after this, so the rise from silence does not count as
    // a lowest gain below.
    for (int cycle = 2; cycle <= longestGlideCycles; ++cycle)
        played.cycle();
    // Ten seconds: about a hundred targets per overtone.
    std::vector<float> lowest(3, 2.0f);
    // The starting values 2 and 0 lie outside the range on the wrong sides, so the first reading
    // replaces both.
    std::vector<float> highest(3, 0.0f);
    for (int cycle = 0; cycle < 13781; ++cycle) {
        played.cycle();
        for (size_t i = 0; i < 3; ++i) {
            lowest[i] = std::min(lowest[i], played.amplitude(i));
            highest[i] = std::max(highest[i], played.amplitude(i));
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        // Gains between two targets stay between them; the 1e-5 only allows for rounding in the
        // added steps.
        EXPECT_GE(lowest[i], 0.9f - 1e-5f) << "overtone " << i;
        EXPECT_LE(highest[i], 1.1f + 1e-5f) << "overtone " << i;
        // The gain must cover more than half of the full width of 0.2, which a layer stuck near
        // one target would fail.
        EXPECT_GT(highest[i] - lowest[i], 0.1f) << "overtone " << i << " hardly wanders";
    }
}

TEST(OvertoneAmplitudeRandomizer, LayersDrawIndependentlyAndACopyRepeatsItsSource)
{
    auto definition = randomizer(0.1f, 10.0f);
    // Both layers come from one definition, so equal settings must not lead to equal random
    // targets.
    LayerTest::PlayedVoice first = playedThrough(definition->createLayer());
    LayerTest::PlayedVoice second = playedThrough(definition->createLayer());
    first.cycle();
    second.cycle();
    EXPECT_NE(first.amplitudes(), second.amplitudes());

    // Copying needs the concrete type, while createLayer() is used here through a cast from its
    // general layer pointer.
    auto source = std::dynamic_pointer_cast<OvertoneAmplitudeRandomizer>(definition->createLayer());
    LayerTest::PlayedVoice original = playedThrough(source);
    // 50 cycles end inside the first glide, which takes at least 124, so the copy has to take over
    // a half-finished glide.
    for (int cycle = 0; cycle < 50; ++cycle)
        original.cycle();
    LayerTest::PlayedVoice copy = playedThrough(std::make_shared<OvertoneAmplitudeRandomizer>(*source));
    // 1000 cycles run through several glides, so the copy must also draw the same later targets.
    // Its own noteOn in playedThrough() must not disturb that.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        original.cycle();
        copy.cycle();
        ASSERT_EQ(original.amplitudes(), copy.amplitudes()) << "cycle " << cycle;
    }
}

TEST(OvertoneAmplitudeRandomizer, GlidesCarryOverToTheNextNoteAndNewOvertonesStartSilent)
{
    auto layer = std::dynamic_pointer_cast<OvertoneAmplitudeRandomizer>(randomizer(0.1f, 10.0f)->createLayer());
    Toneforge::Voice voice;
    const Toneforge::Context context;
    // Plays one cycle without a PlayedVoice. The amplitudes are set back to 1 before each update,
    // so that afterwards they show this cycle's gain alone.
    auto cycle = [&](size_t overtones) {
        voice.setOvertoneCount(overtones);
        for (size_t i = 0; i < overtones; ++i)
            voice.overtoneParameters(i).amplitude = 1.0f;
        layer->update(voice, context);
    };
    for (int i = 0; i < 10; ++i)
        cycle(5);
    layer->noteOn(voice, Toneforge::NoteOn(0, 60, 1.0f, 1.0f), context);
    // This has to be a copy, because the next cycle changes the layer's states. It is taken after
    // noteOn, and the ten cycles so far have not finished a glide, so the targets must still stand
    // after one more step.
    const std::vector<OvertoneAmplitudeRandomizer::OvertoneState> before = layer->overtoneStates();
    cycle(8);
    const std::vector<OvertoneAmplitudeRandomizer::OvertoneState>& after = layer->overtoneStates();
    ASSERT_EQ(after.size(), 8u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(after[i].target, before[i].target) << "overtone " << i;
        EXPECT_FLOAT_EQ(after[i].current, before[i].current + before[i].step) << "overtone " << i;
        EXPECT_FLOAT_EQ(voice.overtoneParameters(i).amplitude, after[i].current) << "overtone " << i;
    }
    // Overtones 5 to 7 appear for the first time in this cycle, so they are just one step above
    // silence while the first five are eleven steps up.
    for (size_t i = 5; i < 8; ++i) {
        EXPECT_GT(after[i].current, 0.0f) << "overtone " << i;
        EXPECT_LE(after[i].current, 1.1f / shortestGlideCycles) << "overtone " << i;
    }
}

// Rates and cycle lengths that the payload does not bound must neither hang nor break the sound.
TEST(OvertoneAmplitudeRandomizer, UnusualRatesAndRangesKeepTheAmplitudesFinite)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Bounds of 1 and 1 mean that the layer must not touch the amplitudes at all; 0.9 to 1.1 means
    // that it reaches a target in the very first cycle.
    struct Case
    {
        const char* name;
        float range;
        float rate;
        int samplesPerCycle;
        float lowest;
        float highest;
    };
    // 1e-45f becomes the smallest float above 0, about 1.4e-45, whose reciprocal overflows to
    // infinity. It is still a positive rate, so it counts as an endless glide near silence and not
    // as rate 0.
    const Case cases[] = {
        {"rate 0 leaves the amplitudes alone", 0.1f, 0.0f, 32, 1.0f, 1.0f},
        {"negative rate leaves the amplitudes alone", 0.1f, -10.0f, 32, 1.0f, 1.0f},
        {"a rate that is not a number leaves the amplitudes alone", 0.1f, notANumber, 32, 1.0f, 1.0f},
        {"glides of ages", 0.1f, 1e-30f, 32, 0.0f, 1e-6f},
        {"a rate so small its interval is infinite", 0.1f, 1e-45f, 32, 0.0f, 1e-6f},
        {"targets faster than cycles jump at once", 0.1f, 1e30f, 32, 0.9f, 1.1f},
        {"an infinite rate jumps at once", 0.1f, infinity, 32, 0.9f, 1.1f},
        {"cycles of no samples jump at once", 0.1f, 10.0f, 0, 0.9f, 1.1f},
        {"an infinite range leaves the amplitudes alone", infinity, 10.0f, 32, 1.0f, 1.0f},
        {"a range that is not a number leaves the amplitudes alone", notANumber, 10.0f, 32, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        LayerTest::PlayedVoice played = playedThrough(randomizer(c.range, c.rate)->createLayer(), c.samplesPerCycle);
        for (int cycle = 0; cycle < 500; ++cycle) {
            played.cycle();
            for (float amplitude : played.amplitudes()) {
                // The assertions end the test at the first bad value; otherwise one broken case
                // could report 500 cycles of three overtones.
                ASSERT_TRUE(std::isfinite(amplitude)) << c.name;
                ASSERT_GE(amplitude, c.lowest) << c.name << " cycle " << cycle;
                ASSERT_LE(amplitude, c.highest) << c.name << " cycle " << cycle;
            }
        }
    }
}

TEST(OvertoneAmplitudeRandomizer, PayloadHoldsRangeThenRate)
{
    const QByteArray frame = LayerTest::layerFrame("core.OvertoneAmplitudeRandomizer", LayerTest::items({0.3f, 2.5f}));
    auto definition = std::make_shared<OvertoneAmplitudeRandomizer::Definition>();
    // The defaults are checked first and differ from the payload's values, so the later checks
    // prove that read() replaced both.
    EXPECT_EQ(definition->range(), 0.1f);
    EXPECT_EQ(definition->rate(), 10.0f);
    Wirepack::ReadStream stream(frame);
    ASSERT_TRUE(definition->read(stream));
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(definition->range(), 0.3f);
    EXPECT_EQ(definition->rate(), 2.5f);
    // Writing must give back the same bytes, which also fixes the order of the two numbers.
    EXPECT_EQ(LayerTest::written(*definition), frame);
}

} // namespace

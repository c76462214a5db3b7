/*
 * Checks the overtone list of a harmonic definition and the voices that play it. Lists come from a
 * linear series, from the wizard's parameters or from a stream, and can then be changed one
 * overtone at a time. The playing tests edit a definition while a note sounds and look at the
 * voice after one more cycle, since the layer takes the list from the definition again each time.
 * Noise overtones also need the tables that Sinusoid holds, so both ways of making them here check
 * that pointer.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/HarmonicOvertones.h>

#include <Toneforge/Sinusoid.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <functional>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::HarmonicOvertones;
using Overtone = HarmonicOvertones::OvertonePerIndex;

namespace {

std::vector<float> multiplesOf(const HarmonicOvertones::Definition& definition)
{
    std::vector<float> multiples;
    for (const Overtone& overtone : definition.overtTones())
        multiples.push_back(overtone.multiple);
    return multiples;
}

// The size check guards the indexing below. A failed ASSERT leaves only this helper, and the
// calling test goes on. The tolerance suits expected values written with four decimals.
void expectAmplitudes(const HarmonicOvertones::Definition& definition, const std::vector<float>& expected)
{
    ASSERT_EQ(definition.overtTones().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(definition.overtTones()[i].amplitude, expected[i], 5e-5f) << "overtone " << i;
}

// True only if the definition accepts the frame and consumes all of it, so an item left unread
// fails the test as well.
bool readFrom(HarmonicOvertones::Definition& definition, const QByteArray& payload)
{
    const QByteArray frame = LayerTest::layerFrame("core.HarmonicOvertones", payload);
    Wirepack::ReadStream stream(frame);
    return definition.read(stream) && stream.atEnd();
}

TEST(HarmonicOvertones, HarmonicSeriesFallsLinearlyTowardsTheLastAmplitude)
{
    // The step is 0.07 / 15, not 0.07 / 13, so the series stops short of the last amplitude: the
    // fourteenth overtone has 0.1 - 13 * 0.0046667 = 0.039333.
    HarmonicOvertones::Definition definition;
    definition.createHarmonicSeries(14, 0.1f, 0.03f, true);
    EXPECT_EQ(multiplesOf(definition), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    std::vector<float> amplitudes;
    for (int i = 0; i < 14; ++i)
        amplitudes.push_back(0.1f - float(i) * 0.0046667f);
    expectAmplitudes(definition, amplitudes);
    EXPECT_NEAR(definition.overtTones().back().amplitude, 0.039333f, 1e-6f);

    // The list of 14 is still there on entry, so these calls also show that a count of zero or
    // less clears the old overtones.
    for (int count : {0, -3}) {
        definition.createHarmonicSeries(count, 0.1f, 0.03f, true);
        EXPECT_TRUE(definition.overtTones().empty()) << count;
    }
}

TEST(HarmonicOvertones, WizardBuildsTheListFromLevelsAttenuationAndStretch)
{
    struct Case
    {
        const char* name;
        std::function<void(HarmonicOvertones::WizardParameters&)> set;
        std::vector<float> multiples;
        std::vector<float> amplitudes;
    };
    // A level L stands for the amplitude 10^(L/10), so -10 gives 0.1. Even and odd go by the index
    // from 0, which is why the fundamental takes the even level. By default the amplitude rises by
    // 5/9 dB per overtone, and the same first three values with a count of 3 show that the rise
    // does not depend on the count. A stretch s turns multiple n into n^s: 2^1.02 = 2.0279.
    const Case cases[] = {
        {"defaults: higher overtones rise by 5 dB over ten", [](auto&) {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
            {0.3162f, 0.3594f, 0.4084f, 0.4642f, 0.5275f, 0.5995f, 0.6813f, 0.7743f, 0.8799f, 1.0f}},
        {"odd and even levels",
            [](auto& w) {
                w.overtoneCount = 3;
                w.oddLevel = 0.0f;
                w.evenLevel = -10.0f;
                w.highAttenuation = 0.0f;
            },
            {1, 2, 3}, {0.1f, 1.0f, 0.1f}},
        {"stretched",
            [](auto& w) {
                w.overtoneCount = 3;
                w.overtoneStretch = 1.02f;
            },
            {1.0f, 2.0279f, 3.0666f}, {0.3162f, 0.3594f, 0.4084f}},
        {"no overtones", [](auto& w) { w.overtoneCount = 0; }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HarmonicOvertones::Definition definition;
        // The parameters are changed in place through the returned reference; the list is then
        // built from them by applyWizardParameters.
        c.set(definition.wizardParameters());
        definition.applyWizardParameters();
        const std::vector<float> multiples = multiplesOf(definition);
        // Stops the test on a wrong length, before the loop indexes both lists.
        ASSERT_EQ(multiples.size(), c.multiples.size());
        for (size_t i = 0; i < multiples.size(); ++i)
            EXPECT_NEAR(multiples[i], c.multiples[i], 1e-4f);
        expectAmplitudes(definition, c.amplitudes);
        for (const Overtone& overtone : definition.overtTones())
            EXPECT_TRUE(overtone.isSinusoid);
    }
}

TEST(HarmonicOvertones, NoisyWizardMakesNoisePartialsAndTheirTables)
{
    HarmonicOvertones::Definition definition;
    definition.wizardParameters().overtoneCount = 2;
    definition.wizardParameters().noise = true;
    definition.applyWizardParameters();
    ASSERT_EQ(definition.overtTones().size(), 2u);
    EXPECT_FALSE(definition.overtTones()[0].isSinusoid);
    EXPECT_FALSE(definition.overtTones()[1].isSinusoid);
    EXPECT_NE(Toneforge::Sinusoid::m_noiseTables.load(), nullptr);
}

TEST(HarmonicOvertones, SingleOvertoneChangesAreHeldInRange)
{
    struct Case
    {
        const char* name;
        std::function<void(HarmonicOvertones::Definition&)> change;
        size_t index;
        Overtone expected;
    };
    // pitchChange and volumeChange multiply, while volumeSet replaces. Multiples are capped at
    // 100, so 1 * 1000 gives 100. Amplitudes stay within 0.01 and 100: 0.015 * 0.5 = 0.0075 is
    // lifted to 0.01, and a volume set to 0 also ends at 0.01.
    const Case cases[] = {
        {"pitch up", [](auto& d) { d.pitchChange(0, 1000.0f); }, 0, {100.0f, 0.015f, true}},
        {"pitch down", [](auto& d) { d.pitchChange(3, 0.5f); }, 3, {2.0f, 0.015f, true}},
        {"volume set to 0", [](auto& d) { d.volumeSet(2, 0.0f); }, 2, {3.0f, 0.01f, true}},
        {"volume set", [](auto& d) { d.volumeSet(2, 0.7f); }, 2, {3.0f, 0.7f, true}},
        {"volume halved", [](auto& d) { d.volumeChange(5, 0.5f); }, 5, {6.0f, 0.01f, true}},
        {"volume raised", [](auto& d) { d.volumeChange(5, 1e6f); }, 5, {6.0f, 100.0f, true}},
    };
    for (const Case& c : cases) {
        HarmonicOvertones::Definition definition;
        // Equal first and last amplitudes make a flat series, so each case starts from 0.015
        // whatever its index.
        definition.createHarmonicSeries(6, 0.015f, 0.015f, true);
        c.change(definition);
        EXPECT_EQ(definition.overtTones()[c.index], c.expected) << c.name;
    }
}

TEST(HarmonicOvertones, ChangesOutsideTheListDoNothing)
{
    HarmonicOvertones::Definition definition;
    definition.createHarmonicSeries(3, 0.5f, 0.5f, true);
    const std::vector<Overtone> before = definition.overtTones();
    // The index is signed, so -1 has to be refused as well as 3, the first one past the end.
    for (int index : {-1, 3, 1000}) {
        definition.pitchChange(index, 2.0f);
        definition.volumeChange(index, 2.0f);
        definition.volumeSet(index, 2.0f);
    }
    EXPECT_EQ(definition.overtTones(), before);
}

TEST(HarmonicOvertones, VoiceGetsTheListAtItsFundamentalAndVelocity)
{
    auto definition = std::make_shared<HarmonicOvertones::Definition>();
    definition->applyWizardParameters();
    LayerTest::PlayedVoice played({definition->createLayer()}, 32);
    // Key 57 is an octave below 440 Hz, hence 220. The second overtone has 0.3594 from the default
    // wizard, times the velocity 0.5, which is 0.1797.
    played.noteOn(57, 0.5f);
    ASSERT_EQ(played.voice.overtoneCount(), 10u);
    EXPECT_FLOAT_EQ(played.voice.fundamentalFrequency(), 220.0f);
    EXPECT_FLOAT_EQ(played.frequencies()[1], 440.0f);
    EXPECT_NEAR(played.amplitude(1), 0.1797f, 5e-5f);

    // The list is set afresh every cycle, so an edit reaches a sounding note in its next cycle.
    definition->volumeSet(1, 1.0f);
    // The tenth overtone goes from multiple 10 to 5, so it sounds at 5 * 220 = 1100 Hz. The volume
    // set to 1 is still scaled by the note's velocity, giving 0.5.
    definition->pitchChange(9, 0.5f);
    played.cycle();
    EXPECT_FLOAT_EQ(played.amplitude(1), 0.5f);
    EXPECT_FLOAT_EQ(played.frequencies()[9], 1100.0f);
}

TEST(HarmonicOvertones, VoiceFollowsTheLengthOfTheList)
{
    auto definition = std::make_shared<HarmonicOvertones::Definition>();
    definition->createHarmonicSeries(4, 1.0f, 1.0f, true);
    LayerTest::PlayedVoice played({definition->createLayer()}, 32);
    played.noteOn(69, 1.0f);
    EXPECT_EQ(played.voice.overtoneCount(), 4u);
    // Shortening the list under a sounding note has to drop the voice's extra overtones too, or
    // the old third and fourth would go on sounding.
    definition->createHarmonicSeries(2, 1.0f, 1.0f, true);
    played.cycle();
    EXPECT_EQ(played.frequencies(), (std::vector<float>{440.0f, 880.0f}));
}

TEST(HarmonicOvertones, ReadFlagsOtherThanZeroAreSines)
{
    HarmonicOvertones::Definition definition;
    // Each overtone is read as multiple, amplitude and an integer flag. 2 and -7 count as sines
    // just as 1 does; the next test covers 0, which means noise.
    ASSERT_TRUE(readFrom(definition,
        LayerTest::items({qint32(3), 1.0f, 0.5f, qint32(2), 2.0f, 0.25f, qint32(1), 3.0f, 0.125f, qint32(-7)})));
    EXPECT_EQ(definition.overtTones(),
        (std::vector<Overtone>{{1.0f, 0.5f, true}, {2.0f, 0.25f, true}, {3.0f, 0.125f, true}}));
}

TEST(HarmonicOvertones, ReadNoiseOvertonesBuildTheNoiseTables)
{
    // A definition that is read never goes through the wizard, so reading has to build the tables
    // itself.
    HarmonicOvertones::Definition definition;
    ASSERT_TRUE(readFrom(definition, LayerTest::items({qint32(1), 1.0f, 0.5f, qint32(0)})));
    EXPECT_FALSE(definition.overtTones()[0].isSinusoid);
    EXPECT_NE(Toneforge::Sinusoid::m_noiseTables.load(), nullptr);
}

TEST(HarmonicOvertones, ReadDefinitionHasTheDefaultWizard)
{
    // The source gets wizard values unlike the defaults. The stream carries the resulting
    // overtones but not the parameters, so the reader ends with an equal list and a default
    // wizard; applying that wizard would replace the list that was read.
    auto source = std::make_shared<HarmonicOvertones::Definition>();
    source->wizardParameters().overtoneCount = 3;
    source->wizardParameters().oddLevel = 2.0f;
    source->applyWizardParameters();

    HarmonicOvertones::Definition read;
    const QByteArray frame = LayerTest::written(*source);
    Wirepack::ReadStream stream(frame);
    ASSERT_TRUE(read.read(stream));
    EXPECT_EQ(read.overtTones(), source->overtTones());
    EXPECT_EQ(read.wizardParameters(), HarmonicOvertones::WizardParameters());
}

} // namespace

/*
 * Checks the layer that multiplies overtone frequencies by a factor taken from two curves: a
 * stretch by overtone index and a weight by the fundamental's frequency. The tests go from the
 * bare factor, through a single voice and a complete sound with an equalizer, to the serialized
 * form. The definitions come from one helper, whose arguments are the weight first and the stretch
 * second.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/Equalizer.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneStretcher.h>

#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <gtest/gtest.h>

using Mapping = Tonemath::Math::Mapping1D<float>;
using Timbrekit::Equalizer;
using Timbrekit::HarmonicOvertones;
using Timbrekit::OvertoneStretcher;

namespace {

// Read by overtone index, counted from 0 for the fundamental: index 10 gives 1.01, and from index
// 20 on the value stays 1.02.
const Mapping twoPercentAtTwenty{{0.0f, 1.0f}, {20.0f, 1.02f}};
// Read by the fundamental in Hz: 550 Hz is halfway between the points and gives a weight of 0.5.
const Mapping fullBelowHundredNoneAboveThousand{{100.0f, 1.0f}, {1000.0f, 0.0f}};

std::shared_ptr<OvertoneStretcher::Definition> stretcher(const Mapping& weight, const Mapping& stretch)
{
    auto definition = std::make_shared<OvertoneStretcher::Definition>();
    definition->setWeightMapping(weight);
    definition->setStretchMapping(stretch);
    return definition;
}

TEST(OvertoneStretcher, FactorBlendsTheStretchByIndexWithTheWeightByFundamental)
{
    struct Case
    {
        const char* name;
        Mapping weight;
        Mapping stretch;
        float baseHz;
        int index;
        float factor;
    };
    // The factor is 1 + weight * (stretch - 1): at 550 Hz and index 10 that is 1 + 0.5 * 0.01 =
    // 1.005. An empty weight curve counts as full weight, an empty stretch curve as a factor of 1.
    // The name "no weight" therefore stands for an empty curve in the cases with a colon, and for
    // a weight of 0 in the one at 1000 Hz.
    const Case cases[] = {
        {"no stretch whatever the weight", fullBelowHundredNoneAboveThousand, {}, 50.0f, 10, 1.0f},
        {"no weight: the fundamental", {}, twoPercentAtTwenty, 440.0f, 0, 1.0f},
        {"no weight: between the points", {}, twoPercentAtTwenty, 440.0f, 10, 1.01f},
        {"no weight: beyond the last point", {}, twoPercentAtTwenty, 440.0f, 30, 1.02f},
        {"full weight", fullBelowHundredNoneAboveThousand, twoPercentAtTwenty, 50.0f, 10, 1.01f},
        {"half weight", fullBelowHundredNoneAboveThousand, twoPercentAtTwenty, 550.0f, 10, 1.005f},
        {"no weight", fullBelowHundredNoneAboveThousand, twoPercentAtTwenty, 1000.0f, 10, 1.0f},
        {"beyond the weight", fullBelowHundredNoneAboveThousand, twoPercentAtTwenty, 3000.0f, 30, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(stretcher(c.weight, c.stretch)->calculateStretchFactor(c.baseHz, c.index), c.factor) << c.name;
}

TEST(OvertoneStretcher, MultipliesEachOvertonesFrequencyByTheFactorOfItsIndex)
{
    auto definition = stretcher({}, {{0.0f, 1.0f}, {2.0f, 1.1f}});
    LayerTest::PlayedVoice played(
        {LayerTest::overtonesAt({220.0f, 440.0f, 660.0f, 880.0f}), definition->createLayer()}, 32);
    played.noteOn(57, 1.0f);
    played.cycle();
    const std::vector<float> frequencies = played.frequencies();
    // Index 1 lies halfway to the last point and gets 1.05; index 3 is beyond it and keeps the 1.1
    // of index 2.
    const std::vector<float> expected = {220.0f, 440.0f * 1.05f, 660.0f * 1.1f, 880.0f * 1.1f};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(frequencies[i], expected[i]) << "overtone " << i;
}

// Placed before an equalizer, the stretcher decides at which frequency the equalizer reads its
// gain; placed after it, it does not.
TEST(OvertoneStretcher, LayersBehindItSeeTheStretchedFrequencies)
{
    struct Case
    {
        const char* name;
        bool stretchFirst;
        float gainOfFourthOvertone;
    };
    for (const Case& c : {Case{"stretch, then equalize", true, 0.5f}, Case{"equalize, then stretch", false, 1.0f}}) {
        auto harmonics = std::make_shared<HarmonicOvertones::Definition>();
        harmonics->createHarmonicSeries(4, 1.0f, 1.0f, true);
        // The fourth overtone of 220 Hz moves from 880 to 1100 Hz, halfway down the curve.
        auto stretch = stretcher({}, {{0.0f, 1.0f}, {3.0f, 1.25f}});
        auto equalizer = std::make_shared<Equalizer::Definition>();
        // The gain falls from 1 at 880 Hz to 0 at 1320 Hz, so 1100 Hz reads (1320 - 1100) / 440 =
        // 0.5, while the unstretched 880 Hz reads 1.
        equalizer->setMapping({{880.0f, 1.0f}, {1320.0f, 0.0f}});

        auto sound = std::make_shared<Toneforge::SoundDefinition>();
        sound->addLayerToBack(harmonics);
        // The two definitions are of different types, so one branch is converted to the base
        // pointer to give the conditional a common type.
        sound->addLayerToBack(c.stretchFirst ? std::shared_ptr<Toneforge::LayerDefinition>(stretch) : equalizer);
        sound->addLayerToBack(c.stretchFirst ? std::shared_ptr<Toneforge::LayerDefinition>(equalizer) : stretch);
        std::shared_ptr<Toneforge::Sound> playing = sound->createSound(1);
        Toneforge::Context context;
        playing->prepareForOperation(context);
        playing->noteOn(Toneforge::NoteOn(0, 57, 1.0f, 1.0f), context);
        playing->prepareForCycle(context);
        // Has to stop the test here, because the next line dereferences the first active voice.
        ASSERT_EQ(playing->activeVoices().size(), 1u) << c.name;
        const Toneforge::Voice& voice = *playing->activeVoices().front();
        // The frequency is the same in both orders; only the amplitude tells them apart.
        EXPECT_FLOAT_EQ(voice.overtoneParameters(3).frequency, 1100.0f) << c.name;
        EXPECT_FLOAT_EQ(voice.overtoneParameters(3).amplitude, c.gainOfFourthOvertone) << c.name;
    }
}

TEST(OvertoneStretcher, PayloadHoldsTheWeightThenTheStretchCurve)
{
    // A count of 0 for the empty weight curve, then a count of 2 and the two x, y pairs of the
    // stretch curve.
    const QByteArray frame = LayerTest::layerFrame(
        "core.OvertoneStretcher", LayerTest::items({qint32(0), qint32(2), 0.0f, 1.0f, 20.0f, 1.02f}));
    // Starts with the opposite of the payload, a filled weight and an empty stretch, so reading
    // must clear the one and fill the other.
    auto definition = stretcher(fullBelowHundredNoneAboveThousand, {});
    Wirepack::ReadStream stream(frame);
    ASSERT_TRUE(definition->read(stream));
    // Nothing may be left over, or whatever is read next from the same stream would start at the
    // wrong place.
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(definition->weightMapping(), Mapping());
    EXPECT_EQ(definition->stretchMapping(), twoPercentAtTwenty);
    EXPECT_EQ(LayerTest::written(*definition), frame);
}

} // namespace

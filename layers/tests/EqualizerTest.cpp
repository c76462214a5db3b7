/*
 * Checks that the equalizer scales a voice's overtones by its curve, does nothing without a
 * definition, and writes the curve as its payload. The overtones start at amplitude 1, so their
 * amplitudes after one cycle are the gains.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/Equalizer.h>

#include <gtest/gtest.h>

using Mapping = Tonemath::Math::Mapping1D<float>;
using Timbrekit::Equalizer;

namespace {

TEST(Equalizer, ScalesEachOvertoneByTheGainAtItsFrequency)
{
    // The frequencies lie below, on, between and beyond the curves' points. 550 Hz is midway from
    // 100 to 1000, so the dip gives 1 - 0.8 / 2 = 0.6 there. Outside the points the nearest end's
    // gain holds: 0.8 at 4000 Hz.
    const std::vector<float> frequencies = {50.0f, 100.0f, 550.0f, 1000.0f, 4000.0f};
    struct Case
    {
        const char* name;
        Mapping curve;
        std::vector<float> gains;
    };
    const Case cases[] = {
        {"no curve", {}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"one point", {{1000.0f, 0.5f}}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"falling", {{100.0f, 1.0f}, {1000.0f, 0.0f}}, {1.0f, 1.0f, 0.5f, 0.0f, 0.0f}},
        {"dip", {{100.0f, 1.0f}, {1000.0f, 0.2f}, {2000.0f, 0.8f}}, {1.0f, 1.0f, 0.6f, 0.2f, 0.8f}},
    };
    for (const Case& c : cases) {
        auto definition = std::make_shared<Equalizer::Definition>();
        definition->setMapping(c.curve);
        LayerTest::PlayedVoice played({LayerTest::overtonesAt(frequencies), definition->createLayer()}, 32);
        played.noteOn(69, 1.0f);
        // The equalizer scales in its cycle update, not at note-on.
        EXPECT_EQ(played.amplitudes(), std::vector<float>(frequencies.size(), 1.0f)) << c.name;
        played.cycle();
        const std::vector<float> gains = played.amplitudes();
        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_FLOAT_EQ(gains[i], c.gains[i]) << c.name << " at " << frequencies[i] << " Hz";
        EXPECT_FLOAT_EQ(definition->calculateGain(frequencies[2]), c.gains[2]) << c.name;
    }
}

TEST(Equalizer, LayerWithoutDefinitionLeavesTheVoiceAlone)
{
    LayerTest::PlayedVoice played({LayerTest::overtonesAt({440.0f}), std::make_shared<Equalizer>()}, 32);
    played.noteOn(69, 1.0f);
    played.cycle();
    EXPECT_EQ(played.amplitude(0), 1.0f);
}

TEST(Equalizer, PayloadIsTheCurvesStreamForm)
{
    auto definition = std::make_shared<Equalizer::Definition>();
    definition->setMapping({{100.0f, 1.0f}, {1000.0f, 0.0f}});
    // The payload is the number of points, then a frequency and a gain for each.
    EXPECT_EQ(LayerTest::written(*definition),
        LayerTest::layerFrame("core.Equalizer", LayerTest::items({qint32(2), 100.0f, 1.0f, 1000.0f, 0.0f})));
}

} // namespace

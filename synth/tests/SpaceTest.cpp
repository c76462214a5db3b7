/*
 * Checks how the space engines mix the partials of playing voices into an output frame, and how
 * engines are made from an id. A PlayingSound starts its notes and steps the voices; a space then
 * collects that sound into a two-channel frame, and the result is compared with the sum read
 * straight from the voices. Collecting adds to the frame, so the start values matter. The position
 * table of the stereo engine is compared on its own, without a sound.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/Context.h>
#include <Toneforge/MonoSpace.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/SpaceDB.h>
#include <Toneforge/StereoSpace.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Toneforge;

namespace {

// A sound with two playing voices of the given number of partials, advanced by a few samples so
// that every overtone has a non-zero output.
struct PlayingSound
{
    explicit PlayingSound(size_t partials, std::vector<int> keys = {60, 67})
    {
        auto definition = std::make_shared<SoundDefinition>();
        std::vector<TestLayers::Partial> list;
        // With 3 partials the first values are 0.5, 1.0 and 1.5, so no two partials are alike.
        for (size_t i = 0; i < partials; ++i)
            list.push_back({float(i + 1) * 0.5f, 0.1f});
        definition->addLayerToBack(TestLayers::makePartials(list));
        sound = definition->createSound(int(keys.size()));
        context.setSamplesPerCycle(16);
        for (int key : keys)
            sound->noteOn(NoteOn(0, key, 1.0f, 1.0f), context);
        sound->prepareForCycle(context);
        // Five samples stay within the cycle of 16 set above.
        for (int i = 0; i < 5; ++i) {
            for (Voice* voice : sound->voicesToPlay())
                voice->synthesizeOneSample();
        }
    }

    // Reads the outputs without stepping the voices, so the sum can be taken after a collect and
    // still match what was collected.
    float sumOfOutputs() const
    {
        float sum = 0.0f;
        for (const Voice* voice : sound->voicesToPlay()) {
            for (const Voice::OverTone& overtone : voice->overtones())
                sum += overtone.output();
        }
        return sum;
    }

    std::shared_ptr<Sound> sound;
    Context context;
};

// Copies the table, so the result stays valid when the space passed in is a temporary.
std::vector<float> positionsOf(const StereoSpace& space)
{
    return {space.positions(), space.positions() + StereoSpace::positionCount};
}

} // namespace

TEST(MonoSpace, AddsTheGainTimesAllOutputsToTheFirstChannel)
{
    PlayingSound playing(3);
    MonoSpace space;
    space.setGain(0.5f);
    // Start values other than zero tell adding from overwriting, and one channel from the other.
    float frame[2] = {1.0f, 2.0f};
    space.collect(frame, *playing.sound, playing.context);
    EXPECT_FLOAT_EQ(frame[0], 1.0f + 0.5f * playing.sumOfOutputs());
    EXPECT_EQ(frame[1], 2.0f);
    // With a silent sound the first check would hold for any gain.
    EXPECT_NE(playing.sumOfOutputs(), 0.0f);
}

TEST(Spaces, SkipVoicesThatAreNoLongerActive)
{
    PlayingSound playing(3);
    playing.sound->allNotesOff(); // still in the play list until the next cycle
    // With an empty list there would be no voice to skip, and the zeros below would prove nothing.
    ASSERT_FALSE(playing.sound->voicesToPlay().empty());
    MonoSpace mono;
    StereoSpace stereo(1.0f);
    float frame[2] = {0.0f, 0.0f};
    mono.collect(frame, *playing.sound, playing.context);
    stereo.collect(frame, *playing.sound, playing.context);
    EXPECT_EQ(frame[0], 0.0f);
    EXPECT_EQ(frame[1], 0.0f);
}

TEST(StereoSpace, WidthZeroPutsEveryPartialInTheCentre)
{
    PlayingSound playing(5);
    StereoSpace space(0.0f);
    float frame[2] = {0.0f, 0.0f};
    space.collect(frame, *playing.sound, playing.context);
    // Position 0.5 times half of the default gain 1 gives 0.25 per channel.
    EXPECT_FLOAT_EQ(frame[0], 0.25f * playing.sumOfOutputs());
    EXPECT_FLOAT_EQ(frame[1], 0.25f * playing.sumOfOutputs());
}

TEST(StereoSpace, AnyKeyAndOvertoneCountPicksAPositionInsideTheTable)
{
    // Keys far below zero and more overtones than positions: every read stays inside the table
    // (the sanitizers watch it), and the channels still share each partial between them.
    PlayingSound playing(70, {-100000, -1, 127});
    StereoSpace space(1.0f);
    space.setGain(2.0f);
    float frame[2] = {0.0f, 0.0f};
    space.collect(frame, *playing.sound, playing.context);
    // p of a partial goes left and 1 - p right, each weighted by gain / 2 at panning 0.5: with gain
    // 2 the channels together get every output once.
    EXPECT_NEAR(frame[0] + frame[1], playing.sumOfOutputs(), 1e-4);
    // Equal channels would mean that the partials had not been spread.
    EXPECT_NE(frame[0], frame[1]);
}

TEST(StereoSpace, PositionsAreTheSamePatternSpreadByTheWidth)
{
    EXPECT_EQ(positionsOf(StereoSpace(0.3f)), positionsOf(StereoSpace(0.3f)));
    StereoSpace clampedHigh(2.0f), clampedLow(-1.0f);
    // The width is clamped to 0..1: 2.0 acts as 1.0, and -1.0 as 0, which leaves each position at
    // 0.5.
    EXPECT_EQ(positionsOf(clampedHigh), positionsOf(StereoSpace(1.0f)));
    EXPECT_EQ(positionsOf(clampedLow), std::vector<float>(StereoSpace::positionCount, 0.5f));

    const std::vector<float> wide = positionsOf(StereoSpace(1.0f));
    const std::vector<float> narrow = positionsOf(StereoSpace(0.3f));
    // A position of 0.9 at width 1 is 0.4 from the centre; at width 0.3 that becomes 0.12, so
    // 0.62.
    for (int i = 0; i < StereoSpace::positionCount; ++i)
        EXPECT_NEAR(narrow[i] - 0.5f, 0.3f * (wide[i] - 0.5f), 1e-6);
    EXPECT_LT(*std::min_element(wide.begin(), wide.end()), 0.2f); // really spread
    EXPECT_GT(*std::max_element(wide.begin(), wide.end()), 0.8f);
}

TEST(SpaceDB, MakesTheRegisteredEngines)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<MonoSpace>(SpaceDB::create(SpaceId("mono"))));
    const auto stereo = std::dynamic_pointer_cast<StereoSpace>(SpaceDB::create(SpaceId("stereo")));
    ASSERT_TRUE(stereo);
    // The limits are 0.5 plus and minus 0.15, the reach of a width of 0.3.
    for (float position : positionsOf(*stereo)) {
        EXPECT_GE(position, 0.35f);
        EXPECT_LE(position, 0.65f);
    }
    EXPECT_EQ(stereo->panning(), 0.5f);
    // An unknown id gives null, not a default engine.
    EXPECT_EQ(SpaceDB::create(SpaceId("surround")), nullptr);

    SpaceDB::addFactory([] { return std::make_shared<StereoSpace>(0.0f); }, SpaceId("centre"));
    EXPECT_TRUE(std::dynamic_pointer_cast<StereoSpace>(SpaceDB::create(SpaceId("centre"))));
}

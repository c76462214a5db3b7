/*
 * Checks the ADSR envelope layer: how its points are timed in samples, which gain a voice has
 * cycle by cycle, how releases run, and what editing and reading do to the points. Playing tests
 * put the envelope behind overtones of amplitude 1, so the amplitude read back is the gain itself.
 * A cycle is 441 samples by default, which is 10 ms at 44100 Hz, so a segment's duration divided
 * by ten is its length in cycles. A note has to be started before the gains of later cycles mean
 * anything.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/ADSRDynamics.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <limits>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::ADSRDynamics;
using ControlPoint = ADSRDynamics::ControlPoint;

namespace {

// In cycles of 10 ms the segments last 6, 5, 90 and 10 cycles, the numbers the playing tests count
// with.
std::shared_ptr<ADSRDynamics::Definition> envelope()
{
    auto definition = std::make_shared<ADSRDynamics::Definition>();
    definition->createADSR(60.0f, 0.3f, 50.0f, 0.1f, 900.0f, 0.07f, 100.0f);
    return definition;
}

// Points of the durations, each at level 0.5 but the last, which ends the envelope at 0.
std::shared_ptr<ADSRDynamics::Definition> withDurations(std::vector<float> durations)
{
    // The payload is the point count followed by a duration and a level for each point. The cast
    // to qint32 makes the count an integer item among the floats.
    std::vector<LayerTest::Item> payload{qint32(durations.size())};
    for (size_t i = 0; i < durations.size(); ++i) {
        payload.push_back(durations[i]);
        payload.push_back(i + 1 < durations.size() ? 0.5f : 0.0f);
    }
    // Reading from a stream allows any number of points, where createADSR makes four. The check is
    // an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    auto definition = std::make_shared<ADSRDynamics::Definition>();
    const QByteArray frame = LayerTest::layerFrame("core.ADSRDynamics", LayerTest::items(payload));
    Wirepack::ReadStream stream(frame);
    EXPECT_TRUE(definition->read(stream));
    return definition;
}

std::vector<float> durationsOf(const ADSRDynamics::Definition& definition)
{
    std::vector<float> durations;
    for (const ControlPoint& point : definition.points())
        durations.push_back(point.durationMS);
    return durations;
}

// An envelope in a stack behind a layer that gives the voice two overtones of amplitude 1.
struct EnvelopedVoice
{
    // Building the PlayedVoice also prepares its layers for operation, so the definition has the
    // context's sample rate as soon as this object exists.
    explicit EnvelopedVoice(std::shared_ptr<ADSRDynamics::Definition> definition, int samplesPerCycle = 441)
        : definition(definition)
        , played({LayerTest::overtonesAt({220.0f, 440.0f}), definition->createLayer()}, samplesPerCycle)
    { }

    float gainAtNoteOn(float velocity = 1.0f)
    {
        played.noteOn(69, velocity);
        return played.amplitude(0);
    }
    float gainOfNextCycle()
    {
        played.cycle();
        return played.amplitude(0);
    }
    // Plays a cycle before it looks, and returns the number of the cycle after which the voice is
    // inactive, or -1 if it outlasts the limit. A voice that had already ended gives 1 as well.
    int cyclesUntilFinished(int limit)
    {
        for (int cycles = 1; cycles <= limit; ++cycles) {
            played.cycle();
            if (!played.voice.isActive())
                return cycles;
        }
        return -1;
    }

    // Kept beside the voice so that a test can edit the envelope while its note sounds.
    std::shared_ptr<ADSRDynamics::Definition> definition;
    LayerTest::PlayedVoice played;
};

TEST(ADSRDynamics, CreateADSRMakesFourPointsTimedAtTheSampleRate)
{
    // Samples are the duration times 44.1 at the default rate: 60 ms gives 2646 and 900 ms gives
    // 39690. Halving the rate retimes the existing points, to 1323 and 19845.
    auto definition = envelope();
    const std::vector<ControlPoint> expected
        = {{60.0f, 2646, 0.3f}, {50.0f, 2205, 0.1f}, {900.0f, 39690, 0.07f}, {100.0f, 4410, 0.0f}};
    EXPECT_EQ(definition->points(), expected);

    definition->setSampleRate(22050.0f);
    EXPECT_EQ(definition->point(0).samples, 1323);
    EXPECT_EQ(definition->point(2).samples, 19845);
}

// The rate belongs to the definition, and preparing a layer replaces one set earlier: 22050
// becomes 44100 and the first point goes back to 2646 samples.
TEST(ADSRDynamics, PreparingTheLayerTimesTheEnvelopeAtTheContextsRate)
{
    auto definition = envelope();
    definition->setSampleRate(22050.0f);
    EnvelopedVoice voice(definition);
    EXPECT_EQ(definition->sampleRate(), 44100.0f);
    EXPECT_EQ(definition->point(0).samples, 2646);
}

TEST(ADSRDynamics, AttackStartsWithTheFirstCyclesShareTimesTheVelocity)
{
    for (float velocity : {1.0f, 0.5f}) {
        EnvelopedVoice voice(envelope());
        // One cycle is a sixth of the attack, so note-on gives 0.1667 at velocity 1 and 0.0833 at
        // 0.5. The next cycle gives 0.3 / 6 = 0.05 at both velocities.
        EXPECT_NEAR(voice.gainAtNoteOn(velocity), 441.0f / 2646.0f * velocity, 1e-6f);
        // The gain is evaluated at the end of each cycle: a sixth of the attack towards 0.3.
        EXPECT_NEAR(voice.gainOfNextCycle(), 0.05f, 1e-6f);
        // The second overtone has the same gain: the envelope scales the whole voice.
        EXPECT_NEAR(voice.played.amplitude(1), 0.05f, 1e-6f);
    }
}

TEST(ADSRDynamics, HeldNoteHoldsTheLevelBeforeTheReleaseUntilItsNoteOff)
{
    EnvelopedVoice voice(envelope());
    voice.gainAtNoteOn();
    // The envelope before the release takes 101 cycles; a note held for 1000 stays at the sustain
    // level, and its release then falls from there to 0 over 10 cycles.
    for (int cycle = 0; cycle < 1000; ++cycle)
        voice.gainOfNextCycle();
    EXPECT_TRUE(voice.played.voice.isActive());
    EXPECT_NEAR(voice.gainOfNextCycle(), 0.07f, 1e-6f);
    voice.played.noteOff();
    for (int cycle = 1; cycle <= 10; ++cycle)
        EXPECT_NEAR(voice.gainOfNextCycle(), 0.07f * (1.0f - float(cycle) / 10.0f), 1e-6f) << "cycle " << cycle;
    // The tenth release cycle brings the gain to 0, and the voice ends in the cycle after it.
    EXPECT_EQ(voice.cyclesUntilFinished(1), 1);
}

TEST(ADSRDynamics, ReleaseStartsFromTheGainTheVoiceHas)
{
    // A note-off in the attack, at a gain of 0.05: the release falls from there, with no jump to
    // the sustain level.
    EnvelopedVoice voice(envelope());
    // The release keeps its full length of 10 cycles from the lower start, so the gain falls by
    // 0.005 a cycle instead of 0.007 from the sustain level.
    voice.gainAtNoteOn();
    EXPECT_NEAR(voice.gainOfNextCycle(), 0.05f, 1e-6f);
    voice.played.noteOff();
    for (int cycle = 1; cycle <= 10; ++cycle)
        EXPECT_NEAR(voice.gainOfNextCycle(), 0.05f * (1.0f - float(cycle) / 10.0f), 1e-6f) << "cycle " << cycle;
    EXPECT_TRUE(voice.played.voice.isActive());
    EXPECT_EQ(voice.cyclesUntilFinished(1), 1);
}

TEST(ADSRDynamics, NoteOffInTheReleaseChangesNothing)
{
    // The attack lasts a single cycle, so the release runs from 1 in steps of 0.1. Had the second
    // note-off restarted it at 0.9, the next gain would be 0.81 and not the expected 0.8.
    auto definition = std::make_shared<ADSRDynamics::Definition>();
    definition->createADSR(10.0f, 1.0f, 10.0f, 0.5f, 10.0f, 0.5f, 100.0f);
    EnvelopedVoice voice(definition);
    voice.gainAtNoteOn();
    voice.played.noteOff();
    const float firstReleaseGain = voice.gainOfNextCycle();
    voice.played.noteOff();
    // The attack of one cycle had reached its full level 1 when the release began.
    EXPECT_NEAR(voice.gainOfNextCycle(), 1.0f - 2.0f / 10.0f, 1e-6f);
    EXPECT_NEAR(firstReleaseGain, 1.0f - 1.0f / 10.0f, 1e-6f);
}

TEST(ADSRDynamics, ErasingTheSegmentANoteIsInEndsTheVoice)
{
    // An editor may shorten the envelope while a note sounds in a segment that then is gone;
    // nothing, not even a note-off, could end that voice any more.
    EnvelopedVoice voice(envelope());
    // Twenty cycles are 200 ms, past the first two segments, which end at 110 ms.
    voice.gainAtNoteOn();
    for (int cycle = 0; cycle < 20; ++cycle)
        voice.gainOfNextCycle(); // into the sustain, the third segment
    // The higher index goes first. Erasing point 2 first would move the last point down to its
    // place, and erasing index 3 would then do nothing.
    voice.definition->erasePoint(3);
    voice.definition->erasePoint(2);
    voice.played.noteOff();
    EXPECT_EQ(voice.cyclesUntilFinished(100), 1);
}

TEST(ADSRDynamics, EnvelopeWithoutPointsLeavesTheVoiceAlone)
{
    // Without points even the velocity is not applied: the gain at note-on is 1 for a velocity of
    // 0.5. The -1 says the voice still sounds after 2000 cycles, or 20 seconds.
    EnvelopedVoice voice(std::make_shared<ADSRDynamics::Definition>());
    EXPECT_EQ(voice.gainAtNoteOn(0.5f), 1.0f);
    EXPECT_EQ(voice.cyclesUntilFinished(2000), -1);
    EXPECT_EQ(voice.played.amplitudes(), (std::vector<float>{1.0f, 1.0f}));
}

TEST(ADSRDynamics, LayerWithoutDefinitionDoesNothingAndSaysSoWhenPrepared)
{
    // The capture has to exist before the voice is built, because the message is traced while the
    // constructor prepares the layers.
    TraceCapture traces;
    LayerTest::PlayedVoice played({LayerTest::overtonesAt({220.0f}), std::make_shared<ADSRDynamics>()}, 441);
    EXPECT_TRUE(traces.contains(Trace::Fatal, "Timbrekit::ADSRDynamics::prepareForOperation # Null definition"));
    played.noteOn(69, 1.0f);
    played.noteOff();
    played.cycle();
    EXPECT_EQ(played.amplitude(0), 1.0f);
    EXPECT_TRUE(played.voice.isActive());
}

TEST(ADSRDynamics, EditingPointsKeepsTheLaterDurations)
{
    // Each edit starts from points at 100, 200 and 300 ms; durations is the complete list expected
    // afterwards.
    struct Case
    {
        const char* name;
        std::function<void(ADSRDynamics::Definition&)> edit;
        std::vector<float> durations;
    };
    // An insertion takes a time from the start. At 150 ms it becomes a segment of 50 ms, and the
    // following one keeps its 100, so the envelope grows to 350 ms. Insertions at or past the end
    // are ignored. An update takes a change of duration, not a new one: 25 makes 100 into 125, and
    // -60 makes it 40.
    const Case cases[] = {
        {"insert inside", [](auto& d) { d.addControlPoint(150.0f, 0.5f); }, {100.0f, 50.0f, 100.0f, 100.0f}},
        {"insert first", [](auto& d) { d.addControlPoint(40.0f, 0.5f); }, {40.0f, 100.0f, 100.0f, 100.0f}},
        {"insert at the end", [](auto& d) { d.addControlPoint(300.0f, 0.5f); }, {100.0f, 100.0f, 100.0f}},
        {"insert past the end", [](auto& d) { d.addControlPoint(400.0f, 0.5f); }, {100.0f, 100.0f, 100.0f}},
        {"lengthen", [](auto& d) { d.updateControlPoint(1, 25.0f, 0.4f); }, {100.0f, 125.0f, 100.0f}},
        {"shorten", [](auto& d) { d.updateControlPoint(0, -60.0f, 0.4f); }, {40.0f, 100.0f, 100.0f}},
        {"update past the end", [](auto& d) { d.updateControlPoint(3, 25.0f, 0.4f); }, {100.0f, 100.0f, 100.0f}},
        {"erase", [](auto& d) { d.erasePoint(1); }, {100.0f, 100.0f}},
        {"erase past the end", [](auto& d) { d.erasePoint(3); }, {100.0f, 100.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        auto definition = withDurations({100.0f, 100.0f, 100.0f});
        c.edit(*definition);
        EXPECT_EQ(durationsOf(*definition), c.durations) << c.name;
    }
}

TEST(ADSRDynamics, InsertedPointMovesTheFollowingOnesLater)
{
    auto definition = withDurations({100.0f, 100.0f, 100.0f});
    definition->addControlPoint(150.0f, 0.25f);
    // The new point lies 50 ms after the first, which is 2205 samples, and the next one moves from
    // 200 to 250 ms.
    EXPECT_EQ(definition->point(1), (ControlPoint{50.0f, 2205, 0.25f}));
    EXPECT_EQ(definition->pointTimeMS(2), 250.0f);
}

TEST(ADSRDynamics, UpdatedPointTakesItsLevelButTheEnvelopeEndsSilent)
{
    auto definition = withDurations({100.0f, 100.0f, 100.0f});
    // Started after the definition is built, so that only the updates are counted. The two valid
    // indices leave a trace each and index 7 leaves none.
    TraceCapture traces;
    definition->updateControlPoint(1, 10.0f, 0.6f);
    definition->updateControlPoint(2, 10.0f, 0.8f);
    definition->updateControlPoint(7, 10.0f, 0.8f);
    EXPECT_EQ(definition->point(1).level, 0.6f);
    // The last point takes the new duration but not the level 0.8: an envelope that ended above 0
    // would not fade to silence.
    EXPECT_EQ(definition->point(2).level, 0.0f);
    EXPECT_TRUE(traces.contains(Trace::Info, "ADSRDynamics::Definition::updateControlPoint # 1 110.000000"));
    EXPECT_EQ(traces.count(Trace::Info, "ADSRDynamics::Definition::updateControlPoint #"), 2);
}

TEST(ADSRDynamics, PointTimesAreSumsOfDurations)
{
    auto definition = withDurations({10.0f, 20.0f, 30.0f});
    EXPECT_EQ(definition->pointTimeMS(0), 10.0f);
    EXPECT_EQ(definition->pointTimeMS(1), 30.0f);
    EXPECT_EQ(definition->pointTimeMS(7), 60.0f);
    // An index past the end gives the total duration. The largest size_t matters because index + 1
    // would wrap to 0 and the sum would come out empty.
    EXPECT_EQ(definition->pointTimeMS(std::numeric_limits<size_t>::max()), 60.0f);
    EXPECT_EQ(ADSRDynamics::Definition().pointTimeMS(0), 0.0f);
}

TEST(ADSRDynamics, ReadPointsAreTimedAtTheDefinitionsRate)
{
    // 16049 ms at 44100 Hz is 707760.9 samples; the expected 707760 shows that the fraction is
    // dropped, not rounded.
    auto definition = std::make_shared<ADSRDynamics::Definition>();
    const QByteArray frame
        = LayerTest::layerFrame("core.ADSRDynamics", LayerTest::items({qint32(2), 60.0f, 0.3f, 16049.0f, 0.0f}));
    Wirepack::ReadStream stream(frame);
    ASSERT_TRUE(definition->read(stream));
    EXPECT_TRUE(stream.atEnd());
    // Whole milliseconds give whole samples, however long the segment.
    EXPECT_EQ(definition->points(), (std::vector<ControlPoint>{{60.0f, 2646, 0.3f}, {16049.0f, 707760, 0.0f}}));
}

} // namespace

TEST(ADSRDynamics, ErasingTheLastPointLetsTheNewLastOneFallToSilence)
{
    auto definition = withDurations({100.0f, 100.0f, 100.0f});
    // A duration change of 0 sets the level alone, giving both remaining points a level above 0
    // before the last one is erased.
    definition->updateControlPoint(0, 0.0f, 0.8f);
    definition->updateControlPoint(1, 0.0f, 0.6f);
    definition->erasePoint(2);
    ASSERT_EQ(definition->points().size(), 2u);
    EXPECT_EQ(definition->point(0).level, 0.8f);
    EXPECT_EQ(definition->point(1).level, 0.0f);
    // An inner point keeps the levels around it.
    definition->addControlPoint(150.0f, 0.5f);
    // The levels are now 0.8, 0.5 and 0, so erasing the first leaves 0.5 in front, unchanged
    // because it is not the last point. Two more erasures empty the envelope.
    definition->erasePoint(0);
    EXPECT_EQ(definition->point(0).level, 0.5f);
    definition->erasePoint(0);
    definition->erasePoint(0);
    EXPECT_TRUE(definition->isEmpty());
}

/*
 * Checks how a sparse table of recorded amplitudes, by note number and volume level, is filled and
 * evened out. Tests file hand-made records with put(), run one building step on the definition
 * (missing volumes, missing notes or unified loudness) and read the results through slot(). Others
 * call the record operations beneath these steps directly: interpolate, addAmplitudes and
 * calculateTotalEnergy. The amplitudes are chosen so that a result shows which records went into
 * it and with what weight. TraceCapture objects check the messages and have to exist before the
 * call they watch.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/OvertoneDynamics.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

using Basalt::Trace;
using KorvTest::TraceCapture;
using LayerTest::record;
using Timbrekit::OvertoneDynamics;
using NoteAmplitudes = OvertoneDynamics::NoteAmplitudes;
using Toneforge::NoteNumber;

namespace {

// Returns a reference into the definition, so tests both write and read through it.
NoteAmplitudes& slot(OvertoneDynamics::Definition& definition, int note, unsigned volume)
{
    return definition.amplitudesByPitch(NoteNumber(note)).amplitudesByVolume(volume);
}

// Files a record at (note, volume) with its volume set.
void put(OvertoneDynamics::Definition& definition, int note, unsigned volume, const NoteAmplitudes& amplitudes)
{
    // The level is set after the assignment, so that a level carried by the assigned record cannot
    // take the place of the slot's own.
    NoteAmplitudes& target = slot(definition, note, volume);
    target = amplitudes;
    target.setVolume(int(volume));
}

// Looks at all 128 * 8 = 1024 slots, so a test also notices records that turned up where none
// belong.
int definedRecords(const OvertoneDynamics::Definition& definition)
{
    int count = 0;
    for (int note = 0; note < OvertoneDynamics::Definition::noteNumberCount; ++note) {
        for (unsigned volume = 0; volume < 8; ++volume)
            count += definition.amplitudesByPitch(NoteNumber(note)).amplitudesByVolume(volume).isDefined() ? 1 : 0;
    }
    return count;
}

TEST(OvertoneDynamicsBuilding, MissingVolumesComeFromTheRecordedLevels)
{
    // The recorded levels hold one keypoint of amplitude 1 (the softer) and 100 (the louder), so
    // every filled level's amplitude spells out what it was made of.
    struct Case
    {
        const char* name;
        std::map<unsigned, float> recorded;
        std::array<float, 8> expected;
    };
    // Levels fill from ppp upwards, and each filled one serves the next. With mf alone, ppp is
    // 0.8^4 = 0.4096; pp then lies a quarter of the way from there to mf: 0.75 * 0.4096 + 0.25 * 1
    // = 0.5572. Above the loudest record each level is 1.25 times the one below, so fff is 1.25^3
    // = 1.953125. Filling downwards from mf would give 0.64 at p instead of 0.7048.
    const Case cases[] = {
        {"mf only", {{4, 1.0f}}, {0.4096f, 0.5572f, 0.7048f, 0.8524f, 1.0f, 1.25f, 1.5625f, 1.953125f}},
        {"p and ff",
            {{2, 1.0f}, {6, 100.0f}},
            {0.64f, 0.82f, 1.0f, 0.75f + 25.0f, 0.5f + 50.0f, 0.25f + 75.0f, 100.0f, 125.0f}},
        {"every level", {{0, 1.0f}, {1, 2.0f}, {2, 3.0f}, {3, 4.0f}, {4, 5.0f}, {5, 6.0f}, {6, 7.0f}, {7, 8.0f}},
            {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OvertoneDynamics::Definition definition;
        for (const auto& [volume, amplitude] : c.recorded)
            put(definition, 50, volume, record({0.1f}, {{amplitude}}));
        definition.interpolateMissingVolumes();
        for (unsigned volume = 0; volume < 8; ++volume) {
            const NoteAmplitudes& filled = slot(definition, 50, volume);
            ASSERT_TRUE(filled.isDefined()) << volume;
            EXPECT_EQ(filled.volume(), int(volume));
            // The tolerance grows with the expected value, since these run from 0.4 to 125.
            EXPECT_NEAR(filled.amplitude(0, 0), c.expected[volume], 1e-4f * c.expected[volume]) << volume;
        }
        // Only the recorded note gets levels; a second run finds nothing to do.
        EXPECT_EQ(definedRecords(definition), 8);
        // Filled levels count as present now, so another run must not scale them again.
        definition.interpolateMissingVolumes();
        EXPECT_NEAR(slot(definition, 50, 0).amplitude(0, 0), c.expected[0], 1e-4f * c.expected[0]);
    }
}

TEST(OvertoneDynamicsBuilding, AVolumeWithoutNotesAtEitherNeighbourStaysEmpty)
{
    // Note 50 is recorded at p and ff, note 70 at ff only: interpolating mf needs both.
    OvertoneDynamics::Definition definition;
    // The neighbours of a level are levels that hold any note, not levels that hold this note. For
    // mf these end up at p's side and at ff, and note 70 is missing on the lower side, so it gets
    // nothing rather than a scaled copy of its ff.
    put(definition, 50, 2, record({0.1f}, {{1.0f}}));
    put(definition, 50, 6, record({0.1f}, {{3.0f}}));
    put(definition, 70, 6, record({0.1f}, {{2.0f}}));
    definition.interpolateMissingVolumes();
    EXPECT_TRUE(slot(definition, 70, 4).isEmpty());
    // fff has no louder neighbour and is made from ff alone: 1.25 * 2 = 2.5.
    EXPECT_FLOAT_EQ(slot(definition, 70, 7).amplitude(0, 0), 2.5f);
    // Halfway between 1 at p and 3 at ff.
    EXPECT_FLOAT_EQ(slot(definition, 50, 4).amplitude(0, 0), 2.0f);
}

TEST(OvertoneDynamicsBuilding, AnEmptyDefinitionTracesEveryLevelAndStaysEmpty)
{
    OvertoneDynamics::Definition definition;
    TraceCapture traces;
    definition.interpolateMissingVolumes();
    EXPECT_EQ(definedRecords(definition), 0);
    // One error for each of the eight levels: a level that could not be filled does not stop the
    // run.
    EXPECT_EQ(traces.count(Trace::Error, "OvertoneDynamics::Definition::interpolateVolume # Did not get any notes for "
                                         "volume "),
        8);
    EXPECT_TRUE(traces.contains(Trace::Error, "Did not get any notes for volume fff"));
    // Here -1 and 8 lie just outside the levels 0 to 7 and say that no level with notes was found
    // below or above.
    EXPECT_TRUE(traces.contains(Trace::Debug, "dest = 0, below = -1, above = 8, gotNotes = 0"));
}

TEST(OvertoneDynamicsBuilding, MissingNotesAreChainedHalvesOfTheirNeighbours)
{
    OvertoneDynamics::Definition definition;
    put(definition, 60, 3, record({0.1f, 0.2f}, {{1.0f, 2.0f}}));
    put(definition, 64, 3, record({0.1f, 0.2f}, {{9.0f, 10.0f}}));
    EXPECT_EQ(definition.interpolateMissingNoteNumbers(), 3);
    // Each filled note becomes the lower neighbour of the next, while the upper one stays note 64.
    // That gives 5, 7 and 8, where a straight line from 1 to 9 would give 3, 5 and 7.
    const float note61 = 0.5f * 1.0f + 0.5f * 9.0f;
    const float note62 = 0.5f * note61 + 0.5f * 9.0f;
    const float note63 = 0.5f * note62 + 0.5f * 9.0f;
    EXPECT_FLOAT_EQ(slot(definition, 61, 3).amplitude(0, 0), note61);
    EXPECT_FLOAT_EQ(slot(definition, 62, 3).amplitude(0, 0), note62);
    EXPECT_FLOAT_EQ(slot(definition, 63, 3).amplitude(0, 0), note63);
    // The same chain for the second keypoint, from 2 towards 10: 6, 8 and then 9.
    EXPECT_FLOAT_EQ(slot(definition, 63, 3).amplitude(1, 0), 0.5f * (0.5f * (0.5f * 2 + 5) + 5) + 5);
    EXPECT_EQ(slot(definition, 62, 3).volume(), 3);
    EXPECT_FLOAT_EQ(slot(definition, 62, 3).keypointDurations()[1], 0.2f);
    // Nothing below the lowest, above the highest or at other levels.
    EXPECT_EQ(definedRecords(definition), 5);
    EXPECT_TRUE(slot(definition, 59, 3).isEmpty());
    EXPECT_TRUE(slot(definition, 65, 3).isEmpty());
}

TEST(OvertoneDynamicsBuilding, NotesZeroAndTopAreNeverFilled)
{
    OvertoneDynamics::Definition definition;
    put(definition, 1, 0, record({0.1f}, {{1.0f}}));
    put(definition, 126, 0, record({0.1f}, {{1.0f}}));
    // Notes 2 to 125 are 124 notes. Notes 0 and 127 each lack a neighbour on one side, so there is
    // nothing to halve.
    EXPECT_EQ(definition.interpolateMissingNoteNumbers(), 124);
    EXPECT_TRUE(slot(definition, 0, 0).isEmpty());
    EXPECT_TRUE(slot(definition, 127, 0).isEmpty());
}

TEST(OvertoneDynamicsBuilding, NotesOfDifferentShapesFillOnTheLowerOnesKeypoints)
{
    // The lower note's keypoints at 0, 0.1 and 0.3 s; the upper one has two keypoints at 0 and
    // 0.2 s, held afterwards, and one overtone fewer.
    OvertoneDynamics::Definition definition;
    put(definition, 40, 5, record({0.1f, 0.2f, 0.2f}, {{1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}}));
    put(definition, 42, 5, record({0.2f, 0.2f}, {{10.0f, 20.0f}}));
    TraceCapture traces;
    EXPECT_EQ(definition.interpolateMissingNoteNumbers(), 1);
    EXPECT_TRUE(traces.contains(Trace::Debug, "OvertoneDynamics::NoteAmplitudes::interpolate # Resampling"));
    // Resampling is a normal case: it leaves a debug line but no warning.
    EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << traces.dump().constData();
    const NoteAmplitudes& filled = slot(definition, 41, 5);
    ASSERT_EQ(filled.keypointCount(), 3u);
    ASSERT_EQ(filled.overtoneCount(), 2u);
    // Each value is half the lower note plus half the upper note read at the same time. At 0.1 s
    // the upper note is midway between 10 and 20, so it adds 7.5; at 0.3 s it is past its last
    // keypoint and adds half of the held 20.
    EXPECT_FLOAT_EQ(filled.amplitude(0, 0), 0.5f + 5.0f);
    EXPECT_FLOAT_EQ(filled.amplitude(1, 0), 0.5f + 7.5f);
    EXPECT_FLOAT_EQ(filled.amplitude(2, 0), 0.5f + 10.0f);
    // The upper note has no second overtone, which counts as 0: half of 2 is left.
    EXPECT_FLOAT_EQ(filled.amplitude(1, 1), 1.0f);
    EXPECT_EQ(filled.keypointDurations(), (std::vector<float> {0.1f, 0.2f, 0.2f}));
}

TEST(OvertoneDynamicsBuilding, InterpolateMayReadItself)
{
    NoteAmplitudes amplitudes = record({0.1f, 0.1f}, {{1.0f, 2.0f}});
    amplitudes.setVolume(6);
    // Target and both sources are one object. Both weights must apply to the old values: 0.25 * 1
    // + 0.5 * 1 = 0.75. Writing the first part before reading the second would give 0.25 + 0.5 *
    // 0.25 = 0.375.
    amplitudes.interpolate(amplitudes, 0.25f, amplitudes, 0.5f);
    EXPECT_EQ(amplitudes.volume(), 6);
    EXPECT_FLOAT_EQ(amplitudes.amplitude(0, 0), 0.75f);
    EXPECT_FLOAT_EQ(amplitudes.amplitude(1, 0), 1.5f);
}

TEST(OvertoneDynamicsBuilding, AddingADifferentShapeIsFatalAndChangesNothing)
{
    NoteAmplitudes target = record({0.1f, 0.1f}, {{1.0f, 2.0f}});
    const NoteAmplitudes fewerKeypoints = record({0.1f}, {{5.0f}});
    const NoteAmplitudes moreOvertones = record({0.1f, 0.1f}, {{5.0f, 5.0f}, {5.0f, 5.0f}});
    // Only the counts of keypoints and overtones make up the shape here; the different durations
    // do not matter.
    const NoteAmplitudes same = record({0.3f, 0.3f}, {{5.0f, 6.0f}});
    for (const NoteAmplitudes* other : {&fewerKeypoints, &moreOvertones}) {
        // A new capture for each record, so that the second mismatch has to report itself and
        // cannot pass on the first one's message.
        TraceCapture traces;
        target.addAmplitudes(*other, 1.0f);
        EXPECT_TRUE(traces.contains(Trace::Fatal, "OvertoneDynamics::NoteAmplitudes::addAmplitudes # Size mismatch"));
        EXPECT_FLOAT_EQ(target.amplitude(0, 0), 1.0f);
        EXPECT_FLOAT_EQ(target.amplitude(1, 0), 2.0f);
    }
    // The amplitudes are still 1 and 2 here, so this adds half of 5 and half of 6.
    target.addAmplitudes(same, 0.5f);
    EXPECT_FLOAT_EQ(target.amplitude(0, 0), 3.5f);
    EXPECT_FLOAT_EQ(target.amplitude(1, 0), 5.0f);
}

TEST(OvertoneDynamicsBuilding, TotalEnergyWeighsAmplitudesByTime)
{
    const NoteAmplitudes steps = record({0.2f, 0.2f, 0.2f}, {{1.0f, 1.0f, 1.0f}});
    const NoteAmplitudes two = record({0.2f, 0.2f}, {{1.0f, 3.0f}, {1.0f, 1.0f}});
    struct Case
    {
        const char* name;
        const NoteAmplitudes* amplitudes;
        float seconds;
        float expected;
    };
    const NoteAmplitudes empty;
    // Energy is the sum of amplitude times seconds over all overtones. The first case counts 0.2 +
    // 0.2 + 0.1 s at amplitude 1, which is 0.5; time past the end of a record adds nothing. Half a
    // millisecond yields 0, not 0.0005, a difference well above the tolerance.
    const Case cases[] = {
        {"cut in the third keypoint", &steps, 0.5f, 0.5f},
        {"longer than the record", &steps, 2.0f, 0.6f},
        {"overtones summed, not squared", &two, 0.4f, 0.2f * 2.0f + 0.2f * 4.0f},
        {"no time", &steps, 0.0f, 0.0f},
        {"within the last millisecond", &steps, 0.0005f, 0.0f},
        {"empty", &empty, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.amplitudes->calculateTotalEnergy(c.seconds), c.expected, 1e-6f) << c.name;
}

TEST(OvertoneDynamicsBuilding, UnifyingScalesEachNoteToTheMeanAroundIt)
{
    // Note 60 has energy 1 and note 61 energy 3 over 0.5 s; note 90 (energy 2) stands alone.
    struct Case
    {
        int radius;
        float factor60;
        float factor61;
        float factor90;
    };
    // The factor is the mean energy of the 2 * radius + 1 notes around a note, divided by its own
    // energy. Empty notes count as 0: with radius 1, note 90 has the mean 2 / 3 and so the factor
    // 1 / 3. Note 61 gets (4 / 3) / 3, which needs note 60's energy from before its scaling. A
    // radius of 0 or less changes nothing.
    const Case cases[] = {
        {0, 1.0f, 1.0f, 1.0f},
        {-3, 1.0f, 1.0f, 1.0f},
        {1, (1.0f + 3.0f) / 3.0f, (1.0f + 3.0f) / 3.0f / 3.0f, 1.0f / 3.0f},
        {2, (1.0f + 3.0f) / 5.0f, (1.0f + 3.0f) / 5.0f / 3.0f, 1.0f / 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        OvertoneDynamics::Definition definition;
        put(definition, 60, 4, record({0.5f}, {{2.0f}}));
        put(definition, 61, 4, record({0.5f}, {{2.0f}, {4.0f}}));
        put(definition, 90, 4, record({0.5f}, {{4.0f}}));
        definition.unifyNoteVolumes(c.radius, 0.5f);
        EXPECT_FLOAT_EQ(slot(definition, 60, 4).amplitude(0, 0), 2.0f * c.factor60);
        EXPECT_FLOAT_EQ(slot(definition, 61, 4).amplitude(0, 1), 4.0f * c.factor61);
        EXPECT_FLOAT_EQ(slot(definition, 90, 4).amplitude(0, 0), 4.0f * c.factor90);
        EXPECT_TRUE(slot(definition, 62, 4).isEmpty());
    }
}

TEST(OvertoneDynamicsBuilding, UnifyingWindowsStopAtTheTableEnds)
{
    // Note 0 with radius 2 averages over notes 0 to 2 only.
    OvertoneDynamics::Definition definition;
    put(definition, 0, 1, record({1.0f}, {{3.0f}}));
    // The energy 3 is shared by three notes, which gives the mean 1 and the factor 1 / 3. Dividing
    // by a full window of five would leave an amplitude of 0.6.
    definition.unifyNoteVolumes(2, 1.0f);
    EXPECT_FLOAT_EQ(slot(definition, 0, 1).amplitude(0, 0), 1.0f);
}

TEST(OvertoneDynamicsBuilding, ASilentNoteIsWarnedAboutAndLeftAlone)
{
    OvertoneDynamics::Definition definition;
    put(definition, 69, 2, record({0.5f}, {{0.0f}}));
    put(definition, 70, 2, record({0.5f}, {{1.0f}}));
    TraceCapture traces;
    // No factor can lift energy 0 to the mean, so note 69 keeps its zeros. It still counts as a
    // neighbour: note 70 has the energy 0.5 in a window of three notes, hence the factor 1 / 3.
    definition.unifyNoteVolumes(1, 0.5f);
    EXPECT_TRUE(traces.contains(Trace::Warning, "OvertoneDynamics::Definition::unifyNotesForVolume # No energy in note A4"));
    EXPECT_FLOAT_EQ(slot(definition, 69, 2).amplitude(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(slot(definition, 70, 2).amplitude(0, 0), 1.0f / 3.0f);
}

} // namespace

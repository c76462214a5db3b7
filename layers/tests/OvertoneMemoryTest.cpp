/*
 * Checks a layer that keeps a copy of the overtones the layers before it gave a voice. The first
 * test plays one voice through a harmonic layer and the memory layer, and compares the kept
 * overtones with the harmonics' definition after note-on, a cycle and the release. The second
 * renders a whole sound with and without the memory layer and expects identical samples.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneMemory.h>

#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::HarmonicOvertones;
using Timbrekit::OvertoneMemory;

namespace {

std::shared_ptr<HarmonicOvertones::Definition> threeHarmonics()
{
    auto harmonics = std::make_shared<HarmonicOvertones::Definition>();
    harmonics->createHarmonicSeries(3, 0.6f, 0.2f, true);
    return harmonics;
}

TEST(OvertoneMemory, KeepsTheOvertonesTheLayersBeforeItSet)
{
    auto harmonics = threeHarmonics();
    // The test holds on to the very layer instance it hands to the voice, so it can read what that
    // instance kept afterwards.
    auto memory
        = std::dynamic_pointer_cast<OvertoneMemory>(std::make_shared<OvertoneMemory::Definition>()->createLayer());
    ASSERT_TRUE(memory);
    EXPECT_TRUE(memory->overtones().empty());

    LayerTest::PlayedVoice played({harmonics->createLayer(), memory}, 32);
    TraceCapture traces;
    played.noteOn(69, 0.5f);
    EXPECT_TRUE(traces.contains(Trace::Debug, "OvertoneMemory::noteOn"));
    const std::vector<Toneforge::Voice::OverTone>& kept = memory->overtones();
    ASSERT_EQ(kept.size(), harmonics->overtTones().size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // Key 69 is 440 Hz, so the three overtones lie at 440, 880 and 1320 Hz.
        EXPECT_FLOAT_EQ(kept[i].parameters().frequency, 440.0f * float(i + 1)) << "overtone " << i;
        EXPECT_FLOAT_EQ(kept[i].parameters().amplitude, harmonics->overtTones()[i].amplitude * 0.5f) << i;
    }

    // Follows every cycle and the release.
    harmonics->volumeSet(0, 0.9f);
    played.cycle();
    // The definition's new volume times the velocity: 0.9 * 0.5 = 0.45.
    EXPECT_FLOAT_EQ(memory->overtones()[0].parameters().amplitude, 0.45f);
    // Going from three overtones to two while the note sounds shows that the kept list shrinks too
    // and holds no stale third entry.
    harmonics->createHarmonicSeries(2, 1.0f, 1.0f, true);
    played.noteOff();
    EXPECT_TRUE(traces.contains(Trace::Debug, "OvertoneMemory::noteOff"));
    played.cycle();
    EXPECT_EQ(memory->overtones().size(), 2u);
}

// Renders one note with the stack and gives every sample.
std::vector<float> render(const std::vector<std::shared_ptr<Toneforge::LayerDefinition>>& layers)
{
    auto definition = std::make_shared<Toneforge::SoundDefinition>();
    for (const std::shared_ptr<Toneforge::LayerDefinition>& layer : layers)
        definition->addLayerToBack(layer);
    std::shared_ptr<Toneforge::Sound> sound = definition->createSound(2);
    Toneforge::Context context;
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, 64, 0.8f, 1.0f), context);
    std::vector<float> samples;
    for (int cycle = 0; cycle < 40; ++cycle) {
        // Cycles 0 to 29 hold the note, cycles 30 to 39 render its release, so both phases enter
        // the comparison.
        if (cycle == 30)
            sound->noteOff(Toneforge::NoteOff(0, 64, 0.0f), context);
        sound->prepareForCycle(context);
        for (int sample = 0; sample < context.samplesPerCycle(); ++sample) {
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            // Only the first of the two channels is kept.
            samples.push_back(frame[0]);
        }
    }
    return samples;
}

TEST(OvertoneMemory, LeavesTheSoundAsItWas)
{
    auto harmonics = threeHarmonics();
    const std::vector<float> without = render({harmonics});
    const std::vector<float> with = render({harmonics, std::make_shared<OvertoneMemory::Definition>()});
    ASSERT_EQ(with.size(), without.size());
    // Exact equality, without tolerance: even a rounding difference in one sample fails.
    EXPECT_EQ(with, without);
    // Two silent renderings would be equal as well, so the sound must have a nonzero peak.
    EXPECT_NE(*std::max_element(with.begin(), with.end()), 0.0f);
}

} // namespace

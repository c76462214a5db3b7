/*
 * Drives the synthesizer through its public calls and checks the samples, traces and counters that
 * come back. Sounds built on the tests' partials layer go onto channels, prepareForOperation()
 * starts operation, control() delivers note events, and each audible block takes a
 * prepareForCycle() followed by a calculateCycle(). Output lands in Buffers prefilled with a
 * marker, so a channel written with silence can be told from one left alone. Level and routing
 * tests compare separate synthesizers driven by the same calls, relying on equal input giving
 * equal samples. Tests that look instruments up by id use a fixture that holds the database.
 */
#include "SynthesizerTestSupport.h"

#include <Toneforge/Context.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinitions.h>
#include <Toneforge/SpaceEngine.h>
#include <Toneforge/StereoSpace.h>
#include <Toneforge/Synthesizer.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace Toneforge;
using Basalt::Trace;
using SynthTest::Buffers;
using SynthTest::makeDefinition;
using SynthTest::noteOff;
using SynthTest::noteOn;
using SynthTest::RecordingDecorator;
using Voicebook::Technique;

namespace {

// Differs from the 32 frames of a new context, so the test of clear() can tell a reset cycle
// length from the one play() set.
constexpr int cycleFrames = 64;

// A synthesizer with one sound of the partials layer on channel 1, prepared for operation.
struct OneSoundSynthesizer
{
    // The engine goes into the sound before the sound goes onto the channel, and the sound is
    // there before prepareForOperation(), which reports an error when it finds no voices. Without
    // a space the sound keeps the engine it was created with. The check is an EXPECT because
    // GoogleTest's ASSERT macros return from the enclosing function in a way a constructor does
    // not allow.
    explicit OneSoundSynthesizer(int outputs = 1, std::shared_ptr<SpaceEngine> space = nullptr)
    {
        auto sound = makeDefinition("test.one")->createSound(4);
        if (space)
            sound->setSpaceEngine(std::move(space));
        EXPECT_TRUE(synthesizer.addSoundForChannel(1, sound));
        synthesizer.setOutputChannels(outputs);
        synthesizer.prepareForOperation();
    }

    // A note-on of key 69, then the given number of cycles; the buffers hold the last one.
    Buffers play(int outputs, int cycles = 2)
    {
        // The note-on comes before the first prepareForCycle(), so the note sounds from the first
        // block on. The outputs argument must not be smaller than the constructor's, since
        // calculateCycle() writes through one pointer per configured output.
        synthesizer.control(noteOn(1, 69));
        Buffers buffers(outputs, cycleFrames);
        for (int cycle = 0; cycle < cycles; ++cycle) {
            // Each pass overwrites the same buffers. With the default of two cycles the caller
            // gets frames 64 to 127 after the note-on; with none it would get the marker back.
            synthesizer.prepareForCycle(cycleFrames);
            synthesizer.calculateCycle(buffers.out());
        }
        // Elided or moved, so the pointers behind out() still refer to the samples the returned
        // object owns.
        return buffers;
    }

    Synthesizer synthesizer;
};

// Makes a new engine per call, so synthesizers under comparison share no space state. A panning of
// 0.5 is the middle.
std::shared_ptr<StereoSpace> centredStereo(float panning)
{
    auto space = std::make_shared<StereoSpace>(0.0f);
    space->setPanning(panning);
    return space;
}

// Holds the database for the test, so the definitions it files stay.
class SynthesizerWithDatabase : public ::testing::Test
{
protected:
    // Has to run before prepareDefaultInstruments(), which looks these three ids up and traces an
    // error for each one it cannot find.
    void registerDefaults()
    {
        m_database->addSoundDefinition(makeDefinition(SoundDefinitions::pianoId().c_str(), Technique::plucked));
        m_database->addSoundDefinition(makeDefinition(SoundDefinitions::violaId().c_str()));
        m_database->addSoundDefinition(makeDefinition(SoundDefinitions::violinId().c_str()));
    }

    // GoogleTest builds a new fixture object for each test, so this reference is taken and dropped
    // once per test. AnUnknownDefinitionLeavesTheChannelAsItWas depends on that: it must not find
    // built-in ids that another test registered.
    std::shared_ptr<InstrumentDB> m_database = InstrumentDB::instance();
};

} // namespace

// The greatest channel index is a channel number and not a count: three instruments are present,
// yet it is 42.
TEST_F(SynthesizerWithDatabase, DefaultChannelsCarryPianoViolinAndViolaAndPlay)
{
    registerDefaults();
    Synthesizer synthesizer;
    synthesizer.prepareDefaultInstruments();

    EXPECT_EQ(synthesizer.instrumentCount(), 3u);
    EXPECT_EQ(synthesizer.greatestChannelIndex(), 42);
    const struct
    {
        int channel;
        const InstrumentDefinitionId& id;
    } channels[]
        = {{1, SoundDefinitions::pianoId()}, {41, SoundDefinitions::violinId()}, {42, SoundDefinitions::violaId()}};
    for (const auto& expected : channels) {
        // Stops the test here on an empty channel, because the next lines dereference the
        // instrument.
        ASSERT_TRUE(synthesizer.instrument(expected.channel)) << expected.channel;
        EXPECT_EQ(synthesizer.instrument(expected.channel)->instrumentId(), expected.id);
        EXPECT_EQ(synthesizer.instrument(expected.channel)->totalVoiceCount(), 64);
    }
    // Channels between the occupied ones hold no instrument.
    EXPECT_FALSE(synthesizer.instrument(2));

    KorvTest::TraceCapture traces;
    synthesizer.prepareForOperation();
    EXPECT_FALSE(traces.contains(Trace::Error, "No voices!"));

    // A note on the violin channel is heard; the others stay quiet.
    synthesizer.control(noteOn(41, 69));
    Buffers buffers(1, cycleFrames);
    synthesizer.prepareForCycle(cycleFrames);
    synthesizer.calculateCycle(buffers.out());
    EXPECT_FALSE(buffers.isAll(0, 0.0f));
    // One note takes one voice: 64 - 1 = 63 on the violin channel, while the piano still has all
    // 64.
    EXPECT_EQ(synthesizer.instrument(41)->countFreeVoices(), 63);
    EXPECT_EQ(synthesizer.instrument(1)->countFreeVoices(), 64);
    EXPECT_EQ(synthesizer.context().noteOnCount(), 1);
}

TEST_F(SynthesizerWithDatabase, AnUnknownDefinitionLeavesTheChannelAsItWas)
{
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.addSoundForChannel(1, makeDefinition("test.own")->createSound(2)));
    // Holding the pointer keeps the instrument alive, so the later comparison cannot be fooled by
    // a new instrument at a reused address.
    const std::shared_ptr<Instrument> own = synthesizer.instrument(1);

    KorvTest::TraceCapture traces;
    EXPECT_FALSE(synthesizer.setInstrumentIdForChannel(1, InstrumentDefinitionId("test.missing")));
    EXPECT_TRUE(traces.contains(
        Trace::Error, "Synthesizer::D::setInstrumentIdForChannel # No instrument with id [test.missing]"));
    EXPECT_EQ(synthesizer.instrument(1), own);

    // Without the built-in definitions the default channels stay empty, one error each.
    synthesizer.prepareDefaultInstruments();
    // The count covers the whole capture: one error for test.missing above plus three for the
    // piano, violin and viola. The failed piano lookup is also aimed at channel 1, and the
    // instrument count of 1 shows that no empty instruments were added.
    EXPECT_EQ(traces.count(Trace::Error, "No instrument with id"), 4);
    EXPECT_EQ(synthesizer.instrumentCount(), 1u);
}

// Setting an id swaps the whole instrument, unlike addSoundForChannel(), which adds to the one
// already on the channel. The count therefore stays at 1.
TEST_F(SynthesizerWithDatabase, AnIdReplacesTheChannelsInstrument)
{
    m_database->addSoundDefinition(makeDefinition("test.replacing"));
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.addSoundForChannel(3, makeDefinition("test.own")->createSound(2)));
    EXPECT_TRUE(synthesizer.setInstrumentIdForChannel(3, InstrumentDefinitionId("test.replacing")));
    EXPECT_EQ(synthesizer.instrument(3)->instrumentId(), InstrumentDefinitionId("test.replacing"));
    EXPECT_EQ(synthesizer.instrumentCount(), 1u);
}

// Counting happens before the channel lookup matters: the event for channel 5 and the null event
// both raise controlEventCount(), giving 4 in all with the two for channel 42. Neither reaches the
// context's note count or the decorator. RecordingDecorator dereferences its event at once, so a
// null one must be held back from it.
TEST(Synthesizer, AnEventForAChannelWithoutInstrumentIsCountedAndTracedOnly)
{
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.addSoundForChannel(1, makeDefinition("test.a")->createSound(2)));
    ASSERT_TRUE(synthesizer.addSoundForChannel(42, makeDefinition("test.b")->createSound(2)));
    auto decorator = std::make_shared<RecordingDecorator>();
    synthesizer.addDecorator(decorator);
    synthesizer.prepareForOperation();

    KorvTest::TraceCapture traces;
    synthesizer.control(noteOn(5, 60));
    EXPECT_TRUE(traces.contains(Trace::Error, "Synthesizer::control # No instrument for channel 5"));
    EXPECT_EQ(synthesizer.controlEventCount(), 1u);
    EXPECT_EQ(synthesizer.context().noteOnCount(), 0);

    synthesizer.control(noteOn(42, 60));
    synthesizer.control(noteOff(42, 60));
    synthesizer.control(nullptr);
    EXPECT_EQ(synthesizer.controlEventCount(), 4u);
    EXPECT_EQ(synthesizer.context().noteOnCount(), 1);
    EXPECT_EQ(decorator->calls(), (std::vector<std::string>{"operation", "on 42/60", "off 42/60"}));
}

// Five calls seen by two decorators make the ten journal entries; the null decorator adds none.
TEST(Synthesizer, DecoratorsSeeEveryEventAndCycleInTheOrderAdded)
{
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.addSoundForChannel(1, makeDefinition("test.a")->createSound(2)));
    std::vector<std::string> journal;
    auto first = std::make_shared<RecordingDecorator>("first");
    auto second = std::make_shared<RecordingDecorator>("second");
    first->shared = second->shared = &journal;
    // The factor is applied after the decorator has written down the loudness, so the first still
    // records the sounding block and only those behind it see zeros.
    first->scaleOutput = 0.0f;
    synthesizer.addDecorator(first);
    synthesizer.addDecorator(second);
    synthesizer.addDecorator(nullptr);

    synthesizer.prepareForOperation();
    // Kept in a variable so that the end of the test can compare pointers and show that the event
    // was passed on, not copied.
    const auto on = noteOn(1, 60);
    synthesizer.control(on);
    // The length given here also becomes the context's samplesPerCycle(), which RecordingDecorator
    // uses as its loop bound, so it must fit the buffers made below.
    synthesizer.prepareForCycle(16);
    Buffers buffers(1, 16);
    synthesizer.calculateCycle(buffers.out());
    synthesizer.control(noteOff(1, 60));

    ASSERT_EQ(journal.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + 6),
        (std::vector<std::string>{"first:operation", "second:operation", "first:on 1/60", "second:on 1/60",
            "first:cycle 16", "second:cycle 16"}));
    // The first decorator sees the note and silences the block; the second sees that, and so does
    // the caller.
    EXPECT_NE(journal[6], "first:out 0.000000");
    EXPECT_EQ(journal[7], "second:out 0.000000");
    EXPECT_TRUE(buffers.isAll(0, 0.0f));
    EXPECT_EQ(std::vector<std::string>(journal.begin() + 8, journal.end()),
        (std::vector<std::string>{"first:off 1/60", "second:off 1/60"}));
    // Each sees the synthesizer itself and the producer's own event object.
    EXPECT_EQ(first->synthesizer(), &synthesizer);
    EXPECT_EQ(second->events().front(), on);
}

// Master gain is applied before the decorators run. The loudness expected here comes from the same
// function over equal samples in the same order, so even the rounded text has to match.
TEST(Synthesizer, DecoratorsSeeTheScaledOutput)
{
    OneSoundSynthesizer scaled;
    auto decorator = std::make_shared<RecordingDecorator>();
    scaled.synthesizer.addDecorator(decorator);
    scaled.synthesizer.setMasterGain(0.5f);
    const Buffers buffers = scaled.play(1);

    OneSoundSynthesizer plain;
    std::vector<float> halved = plain.play(1).channel(0);
    for (float& sample : halved)
        sample *= 0.5f;
    // Guards against a pass on silence, where halving would change nothing.
    ASSERT_NE(RecordingDecorator::loudness(halved.data(), cycleFrames), 0.0f);
    EXPECT_EQ(buffers.channel(0), halved);
    EXPECT_EQ(
        decorator->calls().back(), "out " + std::to_string(RecordingDecorator::loudness(halved.data(), cycleFrames)));
}

// A fresh synthesizer per gain starts from the same state as the reference, so samples can be
// compared exactly and not within a tolerance.
TEST(Synthesizer, MasterGainScalesEverySampleUnlessItIsOne)
{
    OneSoundSynthesizer plain;
    const Buffers reference = plain.play(1);
    ASSERT_FALSE(reference.isAll(0, 0.0f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float gain : {1.0f, 0.5f, 0.0f, nan}) {
        OneSoundSynthesizer scaled;
        scaled.synthesizer.setMasterGain(gain);
        const Buffers buffers = scaled.play(1);
        for (int i = 0; i < cycleFrames; ++i) {
            const float expected = reference.channel(0)[size_t(i)] * gain;
            // NaN is unequal to itself, so this case needs isnan(). Even a sample of 0 has to turn
            // into NaN, which shows that the gain is not skipped or clamped.
            if (std::isnan(gain))
                EXPECT_TRUE(std::isnan(buffers.channel(0)[size_t(i)]));
            else
                EXPECT_EQ(buffers.channel(0)[size_t(i)], expected) << "gain " << gain << " sample " << i;
        }
    }
}

// The same two-channel frame goes to one, two and three outputs. One output gets the sum of both
// sides, two get a side each, and a third is written with zeros; had it been skipped, it would
// still hold the marker 7.
TEST(Synthesizer, OutputChannelsTakeTheFrameChannels)
{
    // A stereo space at width 0 puts every partial in the centre; panning 0.25 makes the sides differ.
    OneSoundSynthesizer stereo(2, centredStereo(0.25f));
    const Buffers sides = stereo.play(2);
    ASSERT_FALSE(sides.isAll(0, 0.0f));
    // With equal sides, swapped or duplicated channels would go unnoticed.
    ASSERT_NE(sides.channel(0), sides.channel(1));

    OneSoundSynthesizer mono(1, centredStereo(0.25f));
    const Buffers summed = mono.play(1);
    OneSoundSynthesizer three(3, centredStereo(0.25f));
    const Buffers wide = three.play(3);
    for (size_t i = 0; i < size_t(cycleFrames); ++i) {
        EXPECT_EQ(summed.channel(0)[i], sides.channel(0)[i] + sides.channel(1)[i]) << i;
        EXPECT_EQ(wide.channel(0)[i], sides.channel(0)[i]) << i;
        EXPECT_EQ(wide.channel(1)[i], sides.channel(1)[i]) << i;
    }
    EXPECT_TRUE(wide.isAll(2, 0.0f));
}

// Without a space engine of its own choosing the sound reaches the single output at its partials'
// level; through the centred stereo space the two sides add up to half of that. A partial sample
// of 0.4 should come out as 0.2.
TEST(Synthesizer, OneOutputHearsACentredStereoSoundAtHalfItsMonoLevel)
{
    OneSoundSynthesizer mono(1);
    const Buffers partials = mono.play(1);
    OneSoundSynthesizer stereo(1, centredStereo(0.5f));
    const Buffers centred = stereo.play(1);
    for (size_t i = 0; i < size_t(cycleFrames); ++i)
        EXPECT_FLOAT_EQ(centred.channel(0)[i], 0.5f * partials.channel(0)[i]) << i;
}

// A rejected count must leave the earlier one in force. Output 1 losing its marker proves that a
// second channel is still written.
TEST(Synthesizer, AnInvalidOutputChannelCountIsIgnored)
{
    for (const int invalid : {0, -3}) {
        OneSoundSynthesizer synthesizer(2);
        KorvTest::TraceCapture traces;
        synthesizer.synthesizer.setOutputChannels(invalid);
        EXPECT_TRUE(traces.contains(Trace::Error,
            ("Synthesizer::setOutputChannels # Invalid channel count " + std::to_string(invalid)).c_str()));
        const Buffers buffers = synthesizer.play(2);
        EXPECT_FALSE(buffers.isAll(1, Buffers::marker)) << "still two outputs after " << invalid;
    }
}

// The first sound on a channel creates its instrument; a later one joins it, so the pointer stays
// the same while the sound count grows to 2.
TEST(Synthesizer, AddingSoundsMakesTheInstrumentOnceAndPreparesEachSound)
{
    Synthesizer synthesizer;
    auto layerOfFirst = TestLayers::makePartials({{1.0f, 1.0f}});
    auto first = std::make_shared<SoundDefinition>();
    first->addLayerToBack(layerOfFirst);

    EXPECT_TRUE(synthesizer.addSoundForChannel(7, first->createSound(3)));
    const std::shared_ptr<Instrument> instrument = synthesizer.instrument(7);
    ASSERT_TRUE(instrument);
    // One preparation per voice, done while adding, since prepareForOperation() is not called in
    // this test.
    EXPECT_EQ(layerOfFirst->preparations, 3);

    EXPECT_TRUE(synthesizer.addSoundForChannel(7, makeDefinition("test.b", Technique::pizz)->createSound(2)));
    EXPECT_EQ(synthesizer.instrument(7), instrument);
    EXPECT_EQ(instrument->soundCount(), 2u);

    KorvTest::TraceCapture traces;
    // A null sound is refused before an instrument is made for channel 8, so neither the count nor
    // the greatest index moves.
    EXPECT_FALSE(synthesizer.addSoundForChannel(8, nullptr));
    EXPECT_TRUE(traces.contains(Trace::Error, "Synthesizer::addSoundForChannel # Null sound"));
    EXPECT_EQ(synthesizer.instrumentCount(), 1u);
    EXPECT_EQ(synthesizer.greatestChannelIndex(), 7);
}

TEST(Synthesizer, NoVoicesAtOperationStartIsAnError)
{
    struct Case
    {
        const char* name;
        int voices; // -1: no instrument at all
        bool error;
    };
    for (const Case& c : {Case{"no instrument", -1, true}, Case{"no voices", 0, true}, Case{"voices", 1, false}}) {
        Synthesizer synthesizer;
        // A sound with 0 voices is still accepted, which separates an instrument without voices
        // from no instrument at all.
        if (c.voices >= 0) {
            ASSERT_TRUE(synthesizer.addSoundForChannel(1, makeDefinition("test.a")->createSound(c.voices)));
        }
        KorvTest::TraceCapture traces;
        synthesizer.prepareForOperation();
        EXPECT_EQ(traces.contains(Trace::Error, "Synthesizer::prepareForOperation # No voices!"), c.error) << c.name;
        // Operation goes on; the cycle is silent.
        synthesizer.control(noteOn(1, 60));
        Buffers buffers(1, cycleFrames);
        synthesizer.prepareForCycle(cycleFrames);
        synthesizer.calculateCycle(buffers.out());
        // The error flag doubles as the expected silence: the block is all zeros in the two error
        // cases and audible with one voice.
        EXPECT_EQ(buffers.isAll(0, 0.0f), c.error) << c.name;
    }
}

// A note is already waiting, but without prepareForCycle() the block is filled with zeros and not
// left at the marker. The decorator is called all the same.
TEST(Synthesizer, ACycleBeforeItsPreparationIsSilent)
{
    OneSoundSynthesizer one;
    auto decorator = std::make_shared<RecordingDecorator>();
    one.synthesizer.addDecorator(decorator);
    one.synthesizer.control(noteOn(1, 69));
    Buffers buffers(1, 32); // the default cycle length
    one.synthesizer.calculateCycle(buffers.out());
    EXPECT_TRUE(buffers.isAll(0, 0.0f));
    EXPECT_EQ(decorator->calls().back(), "out 0.000000");
}

// The layer ignores note-offs, so the silence in the next block and the return of both voices must
// come from allNotesOff() itself.
TEST(Synthesizer, AllNotesOffSilencesAtOnceWithoutRelease)
{
    Synthesizer synthesizer;
    auto layer = TestLayers::makePartials({{1.0f, 0.5f}});
    layer->finishOnNoteOff = false; // a note-off alone would keep it sounding
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayerToBack(layer);
    ASSERT_TRUE(synthesizer.addSoundForChannel(1, definition->createSound(2)));
    synthesizer.prepareForOperation();
    synthesizer.control(noteOn(1, 60));

    Buffers buffers(1, cycleFrames);
    synthesizer.prepareForCycle(cycleFrames);
    synthesizer.calculateCycle(buffers.out());
    ASSERT_FALSE(buffers.isAll(0, 0.0f));

    synthesizer.allNotesOff();
    synthesizer.prepareForCycle(cycleFrames);
    synthesizer.calculateCycle(buffers.out());
    EXPECT_TRUE(buffers.isAll(0, 0.0f));
    EXPECT_EQ(synthesizer.instrument(1)->countFreeVoices(), 2);
}

TEST(Synthesizer, ChannelGainReachesTheSpaceEnginesOfItsInstrument)
{
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.addSoundForChannel(1, makeDefinition("test.a")->createSound(2)));
    synthesizer.setGainForChannel(1, 0.25f);
    synthesizer.setGainForChannel(9, 0.5f); // no instrument there: nothing happens
    EXPECT_EQ(synthesizer.instrument(1)->sound(0)->spaceEngine()->gain(), 0.25f);
}

// play() leaves a changed gain, output count, cycle length, event count and note count behind, so
// each check below has something to reset.
TEST(Synthesizer, ClearReturnsToTheConstructedState)
{
    OneSoundSynthesizer one(2);
    auto decorator = std::make_shared<RecordingDecorator>();
    one.synthesizer.addDecorator(decorator);
    one.synthesizer.setMasterGain(0.5f);
    one.play(2);
    const size_t callsBefore = decorator->calls().size();

    one.synthesizer.clear();
    EXPECT_EQ(one.synthesizer.instrumentCount(), 0u);
    EXPECT_EQ(one.synthesizer.greatestChannelIndex(), 0);
    EXPECT_EQ(one.synthesizer.controlEventCount(), 0u);
    EXPECT_EQ(one.synthesizer.masterGain(), 1.0f);
    EXPECT_EQ(one.synthesizer.context().noteOnCount(), 0);
    // Compared with a new Context, so the expectation follows the default: 64 frames after play(),
    // 32 after clear().
    EXPECT_EQ(one.synthesizer.context().samplesPerCycle(), Context().samplesPerCycle());

    Buffers buffers(2, cycleFrames);
    one.synthesizer.prepareForCycle(cycleFrames);
    one.synthesizer.calculateCycle(buffers.out());
    EXPECT_TRUE(buffers.isAll(0, 0.0f));
    EXPECT_TRUE(buffers.isAll(1, Buffers::marker)) << "one output channel again";
    // The test's own pointer keeps the decorator alive, so its call count can still be read after
    // the synthesizer has let go of it.
    EXPECT_EQ(decorator->calls().size(), callsBefore) << "the decorator is gone";
}

// Channel 9 is filled before channel 2, so the expected order cannot come from the order of
// insertion.
TEST(Synthesizer, DumpListsTheInstrumentsInChannelOrder)
{
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.addSoundForChannel(9, makeDefinition("test.nine")->createSound(2)));
    ASSERT_TRUE(synthesizer.addSoundForChannel(2, makeDefinition("test.two")->createSound(2)));
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    synthesizer.dumpInfo(file);
    // The memory stream's text and size are only dependable after a flush or close, so the string
    // is built after this call. The buffer belongs to the caller, who frees it.
    fclose(file);
    const std::string dump(text, size);
    free(text);
    EXPECT_EQ(dump.rfind("Synthesizer 2 instruments\n", 0), 0u) << dump;
    EXPECT_LT(dump.find("test.two"), dump.find("test.nine")) << dump;
}

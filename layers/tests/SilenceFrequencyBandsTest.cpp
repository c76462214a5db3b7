/*
 * Checks how stop bands, frequency ranges tied to note indices, scale the overtone amplitudes of a
 * voice. The first tests look at single bands, then at a definition that collects bands, merges
 * repeats, ages them in time steps and drops idle ones. Later tests create a layer from a
 * definition and read the amplitudes it leaves in a voice, at note-on and in the cycles after it.
 * Bands are changed in the definition, and layers created earlier pick the change up. The last
 * test plays two sounds that share one definition while other threads change and read it.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/SilenceFrequencyBands.h>

#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::ADSRDynamics;
using Timbrekit::HarmonicOvertones;
using Timbrekit::SilenceFrequencyBands;
using StopBand = SilenceFrequencyBands::StopBand;
using Range = Signalry::AnalysisFrequencyRangeHistory::FrequencyRange;

namespace {

// The factor 1.02 sets the zero core: 440 Hz gives 440 / 1.02 = 431.37 to 440 * 1.02 = 448.80. Age
// and idle are written directly, so a test can start from a state that would otherwise take
// several time steps.
StopBand band(float frequency, std::vector<int> notes, int age = 0, int idle = 0)
{
    StopBand made;
    made.createAroundFrequency(frequency, 1.02f);
    made.noteIndices = std::move(notes);
    made.age = age;
    made.idle = idle;
    return made;
}

TEST(SilenceFrequencyBands, BandAroundAFrequencyHasAZeroCoreAndStraightSkirts)
{
    // The outer edges lie three percent beyond the core: 431.37 * 0.97 = 418.43 and 448.80 * 1.03
    // = 462.26.
    const StopBand a440 = band(440.0f, {1});
    EXPECT_NEAR(a440.lowUnity, 418.43f, 0.005f);
    EXPECT_NEAR(a440.lowZero, 431.37f, 0.005f);
    EXPECT_NEAR(a440.highZero, 448.80f, 0.005f);
    EXPECT_NEAR(a440.highUnity, 462.26f, 0.005f);
    EXPECT_TRUE(a440.isValid());
    EXPECT_FALSE(StopBand().isValid());

    struct Case
    {
        float frequency;
        float gain;
    };
    const Case cases[] = {
        {418.0f, 1.0f},
        {(a440.lowUnity + a440.lowZero) / 2.0f, 0.5f},
        {a440.lowZero, 0.0f},
        {440.0f, 0.0f},
        {a440.highZero, 0.0f},
        {(a440.highZero + a440.highUnity) / 2.0f, 0.5f},
        {a440.highUnity, 1.0f},
        {1000.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(a440.frequencyGain(c.frequency), c.gain, 1e-4f) << c.frequency << " Hz";
}

TEST(SilenceFrequencyBands, TimeGainRisesWithAgeAndReturnsAfterTheTimeout)
{
    // Rows: idle 0 to 5; columns: age 0, 1, 2 (and above).
    const float third = 1.0f / 3.0f;
    // With a timeout of 3 the entries equal min(age + 1, 4 - idle) / 3, except that a result of
    // one or more is listed as 0. Age 1 with idle 3 gives min(2, 1) / 3 = 1/3; age 2 with idle 0
    // gives 3/3, hence 0.
    const float expected[6][3] = {
        {third, 2 * third, 0.0f},
        {third, 2 * third, 0.0f},
        {third, 2 * third, 2 * third},
        {third, third, third},
        {0.0f, 0.0f, 0.0f},
        {-third, -third, -third},
    };
    for (int idle = 0; idle < 6; ++idle) {
        for (int age = 0; age < 3; ++age) {
            EXPECT_FLOAT_EQ(band(440.0f, {1}, age, idle).timeGain(3), expected[idle][age])
                << "idle " << idle << " age " << age;
            EXPECT_FLOAT_EQ(band(440.0f, {1}, age + 50, idle).timeGain(3), expected[idle][2])
                << "idle " << idle << " age " << age + 50;
        }
    }
    // A timeout of 0 has to give a plain 0 although there is nothing to divide by. The INT_MAX
    // case needs care because age + 1 would overflow an int.
    EXPECT_EQ(band(440.0f, {1}, 5, 2).timeGain(0), 0.0f);
    EXPECT_EQ(band(440.0f, {1}, INT_MAX, 0).timeGain(INT_MAX), 0.0f);
}

TEST(SilenceFrequencyBands, BandsMatchByFrequencyAndFirstNote)
{
    // A note list ends at its first -1, so 7 does not count as a note of this band. The other
    // band's first note is looked up in this list, end mark included.
    const StopBand existing = band(1000.0f, {3, -1, 7});
    struct Case
    {
        const char* name;
        StopBand other;
        bool matches;
    };
    // The limit of half a percent is itself excluded: next to 1000 Hz, 4 Hz away still matches,
    // while 5 Hz away on either side does not.
    const Case cases[] = {
        {"same frequency and note", band(1000.0f, {3}), true},
        {"within half a percent", band(1004.0f, {3}), true},
        {"exactly half a percent above", band(1005.0f, {3}), false},
        {"exactly half a percent below", band(995.0f, {3}), false},
        {"another note", band(1000.0f, {4}), false},
        {"a note behind the end of the list", band(1000.0f, {7}), false},
        {"the end of the list itself", band(1000.0f, {-1}), true},
        {"a band without notes", band(1000.0f, {}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(existing.matches(c.other), c.matches) << c.name;
    EXPECT_FALSE(band(1000.0f, {}).matches(band(1000.0f, {3})));
}

TEST(SilenceFrequencyBands, BandTextNamesTheFirstNoteTheEdgesAndTheIdleCount)
{
    StopBand text = band(440.0f, {6, 2}, 1, 2);
    EXPECT_STREQ(text.toStr().c_str(),
        "index[0]: 6 lowUnity: 418.43 lowZero: 431.37 highZero: 448.80 highUnity: 462.26 idle: 2");
    text.noteIndices.clear();
    EXPECT_EQ(QByteArray(text.toStr().c_str()).left(12), "index[0]: -1");
}

TEST(SilenceFrequencyBands, AddingTheSameBandAgainTouchesIt)
{
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    TraceCapture traces;
    ASSERT_TRUE(definition->addStopBand(band(1000.0f, {3})));
    // Two steps bring age and idle to 2. Adding the band again resets idle to 0 but keeps the age
    // and the old frequency, so 1000 Hz stays although 1001 Hz was passed in.
    definition->timeStep();
    definition->timeStep();
    ASSERT_TRUE(definition->addStopBand(band(1001.0f, {3})));
    EXPECT_EQ(traces.count(Trace::Debug, "SilenceFrequencyBands::Definition::addStopBand # NEW index[0]: 3"), 1);
    EXPECT_EQ(traces.count(Trace::Debug, "SilenceFrequencyBands::Definition::addStopBand # TOUCH index[0]: 3"), 1);
    ASSERT_EQ(definition->stopBandCount(), 1u);
    const StopBand kept = definition->stopBands().front();
    EXPECT_EQ(kept.idle, 0);
    EXPECT_EQ(kept.age, 2);
    EXPECT_EQ(kept.frequency, 1000.0f);

    // The distance is taken from the kept 1000 Hz. Measured from the 1001 Hz added last, 1005 Hz
    // would be within half a percent and would not become a second band.
    ASSERT_TRUE(definition->addStopBand(band(1005.0f, {3})));
    EXPECT_EQ(definition->stopBandCount(), 2u);
}

TEST(SilenceFrequencyBands, BandsWithoutNotesOrWithEdgesOutOfOrderAreRefused)
{
    StopBand reversed = band(440.0f, {1});
    std::swap(reversed.lowZero, reversed.highZero);
    // NaN carries over to the edges, and an ordered comparison with NaN is false. The check must
    // therefore demand rising edges; looking for falling ones would let this band through.
    StopBand notANumber = band(std::nanf(""), {1});
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    // The first band has its edges in order, so its empty note list alone must cause the refusal.
    for (const StopBand& refused : {band(440.0f, {}), reversed, notANumber, StopBand()}) {
        TraceCapture traces;
        EXPECT_FALSE(definition->addStopBand(refused));
        EXPECT_TRUE(traces.contains(Trace::Warning, "SilenceFrequencyBands::Definition::addStopBand # Refused"));
    }
    EXPECT_EQ(definition->stopBandCount(), 0u);
}

TEST(SilenceFrequencyBands, TouchAgeAndRemoveIdleBands)
{
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    ASSERT_TRUE(definition->addStopBand(band(300.0f, {3, -1, 7})));
    ASSERT_TRUE(definition->addStopBand(band(600.0f, {7})));
    ASSERT_TRUE(definition->addStopBand(band(900.0f, {2})));
    // All bands are now at idle 1, so a touch shows as 0. Note 7 reaches only the 600 Hz band,
    // since in the first list it stands behind the -1.
    definition->timeStep();
    EXPECT_TRUE(definition->touchBandsByNoteIndex(7));
    EXPECT_FALSE(definition->touchBandsByNoteIndex(99));
    std::vector<StopBand> bands = definition->stopBands();
    EXPECT_EQ(bands[0].idle, 1);
    EXPECT_EQ(bands[1].idle, 0);
    EXPECT_EQ(bands[2].idle, 1);

    // The idle counts become 3, 2 and 3. A band goes as soon as its count reaches the limit, so
    // only 600 Hz stays, and the single step further down brings it to 3 too.
    definition->timeStep();
    definition->timeStep();
    TraceCapture traces;
    definition->removeIdleBands(3);
    bands = definition->stopBands();
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].frequency, 600.0f);
    EXPECT_EQ(traces.count(Trace::Debug, "SilenceFrequencyBands::Definition::removeIdleBands # index[0]: "), 2);

    definition->timeStep();
    definition->removeIdleBands(3);
    EXPECT_EQ(definition->stopBandCount(), 0u);

    ASSERT_TRUE(definition->addStopBand(band(300.0f, {1})));
    definition->clearAllStopBands();
    EXPECT_EQ(definition->stopBandCount(), 0u);
}

TEST(SilenceFrequencyBands, TimeoutBelowOneIsRefused)
{
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    EXPECT_EQ(definition->timeout(), 3);
    for (int refused : {0, -4}) {
        TraceCapture traces;
        definition->setTimeout(refused);
        EXPECT_TRUE(traces.contains(Trace::Warning, "Invalid timeout")) << refused;
        EXPECT_EQ(definition->timeout(), 3);
    }
    definition->setTimeout(6);
    EXPECT_EQ(definition->timeout(), 6);
}

TEST(SilenceFrequencyBands, StatusGoesToTheRangeHistorySharedByCopies)
{
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    ASSERT_TRUE(definition->addStopBand(band(440.0f, {1}, 4, 1)));
    ASSERT_TRUE(definition->addStopBand(band(880.0f, {2})));
    // The status pushed at 2.0 is still the one returned for 2.5. The copy shares the history
    // object but has a band list of its own, so clearing the copy leaves the original's two bands.
    definition->pushStatusToRangeHistory(2.0);
    const auto copy = std::make_shared<SilenceFrequencyBands::Definition>(*definition);
    EXPECT_EQ(copy->rangeHistory(), definition->rangeHistory());
    copy->clearAllStopBands();
    EXPECT_EQ(definition->stopBandCount(), 2u);

    const StopBand a440 = band(440.0f, {1});
    const StopBand a880 = band(880.0f, {2});
    EXPECT_EQ(definition->rangeHistory()->rangesAt(2.5),
        (std::vector<Range>{{4, 1, a440.lowZero, a440.highZero}, {0, 0, a880.lowZero, a880.highZero}}));
}

// A voice with overtones at 440 Hz (in the core of a band), 425 Hz (on its skirt) and 1000 Hz
// (outside it).
struct SilencedVoice
{
    explicit SilencedVoice(const std::shared_ptr<SilenceFrequencyBands::Definition>& definition)
        : layer(std::dynamic_pointer_cast<SilenceFrequencyBands>(definition->createLayer()))
        , played({LayerTest::overtonesAt({440.0f, 425.0f, 1000.0f}), layer}, 32)
    { }

    // Must stay declared before played: members are initialised in declaration order, and the
    // initialiser of played uses layer.
    std::shared_ptr<SilenceFrequencyBands> layer;
    LayerTest::PlayedVoice played;
};

TEST(SilenceFrequencyBands, GainsApplyAtNoteOnAndRampTowardsLaterTargets)
{
    const float third = 1.0f / 3.0f;
    struct Case
    {
        const char* name;
        int age;
        int idle;
        float atNoteOn; // at 440 Hz: the time gain, since the frequency gain is 0
        float afterAStep;
        int rampCycles;
    };
    // One time step raises age and idle together: 2 and 2 become 3 and 3, which takes the gain
    // from 2/3 to 1/3, and 0 and 0 become 1 and 1, from 1/3 to 2/3. The fall thus moves by 1/300
    // per cycle, the rise by 1/900.
    const Case cases[] = {
        {"falling", 2, 2, 2 * third, third, 100},
        {"rising", 0, 0, third, 2 * third, 300},
    };
    for (const Case& c : cases) {
        auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
        ASSERT_TRUE(definition->addStopBand(band(440.0f, {1}, c.age, c.idle)));
        SilencedVoice voice(definition);
        voice.played.noteOn(69, 1.0f);
        EXPECT_FLOAT_EQ(voice.played.amplitude(0), c.atNoteOn) << c.name;
        // The larger of the two gains applies. At 425 Hz the frequency gain is (431.37 - 425) /
        // (431.37 - 418.43), about 0.49, so the falling case yields 2/3 and the rising case 0.49.
        const float skirt = std::max(c.atNoteOn, band(440.0f, {1}).frequencyGain(425.0f));
        EXPECT_FLOAT_EQ(voice.played.amplitude(1), skirt) << c.name;
        EXPECT_EQ(voice.played.amplitude(2), 1.0f) << c.name;

        definition->timeStep();
        // These are 39 cycles. The 40th, in which the new target is taken up, is the first of the
        // ramp loop below and already moves the gain one step.
        for (int cycle = 1; cycle < 40; ++cycle)
            voice.played.cycle();
        EXPECT_FLOAT_EQ(voice.played.amplitude(0), c.atNoteOn) << c.name << ": targets wait for the 40th cycle";
        const float step = (c.afterAStep - c.atNoteOn) / float(c.rampCycles);
        for (int cycle = 1; cycle < c.rampCycles; ++cycle) {
            voice.played.cycle();
            ASSERT_NEAR(voice.played.amplitude(0), c.atNoteOn + float(cycle) * step, 1e-4f) << c.name << " " << cycle;
        }
        voice.played.cycle();
        EXPECT_EQ(voice.played.amplitude(0), c.afterAStep) << c.name << ": the ramp ends on its target";
        EXPECT_EQ(voice.played.amplitude(2), 1.0f) << c.name;
    }
}

TEST(SilenceFrequencyBands, WithoutBandsTheVoiceIsUntouched)
{
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    SilencedVoice voice(definition);
    voice.played.noteOn(69, 1.0f);
    for (int cycle = 0; cycle < 100; ++cycle)
        voice.played.cycle();
    EXPECT_EQ(voice.played.amplitudes(), (std::vector<float>{1.0f, 1.0f, 1.0f}));

    // The layer stood still meanwhile: the first band that appears applies as at a note-on.
    ASSERT_TRUE(definition->addStopBand(band(440.0f, {1}, 5, 0)));
    // Age 5 with idle 0 means a time gain of 0, and it takes effect in this very cycle, with no
    // wait and no ramp.
    voice.played.cycle();
    EXPECT_EQ(voice.played.amplitude(0), 0.0f);
    EXPECT_EQ(voice.played.amplitude(2), 1.0f);
}

TEST(SilenceFrequencyBands, OvertonesThatAppearDuringANoteGetGainsOfTheirOwn)
{
    auto definition = std::make_shared<SilenceFrequencyBands::Definition>();
    ASSERT_TRUE(definition->addStopBand(band(440.0f, {1}, 5, 0)));
    auto layer = std::dynamic_pointer_cast<SilenceFrequencyBands>(definition->createLayer());
    Toneforge::Voice voice;
    const Toneforge::Context context;
    // The layer changes the amplitudes in the voice itself. Setting them back to 1 before each
    // call makes the value read afterwards the gain of that cycle alone.
    auto setOvertones = [&](size_t count) {
        voice.setOvertoneCount(count);
        for (size_t i = 0; i < count; ++i)
            voice.overtoneParameters(i) = {440.0f, 1.0f, true};
    };
    setOvertones(1);
    layer->noteOn(voice, Toneforge::NoteOn(0, 69, 1.0f, 1.0f), context);
    EXPECT_EQ(voice.overtoneParameters(0).amplitude, 0.0f);
    setOvertones(3);
    // An overtone that is new starts at gain 1 although the band covers its 440 Hz, while the
    // first one keeps its 0.
    layer->update(voice, context);
    ASSERT_EQ(layer->overtoneStates().size(), 3u);
    EXPECT_EQ(voice.overtoneParameters(0).amplitude, 0.0f);
    EXPECT_EQ(voice.overtoneParameters(2).amplitude, 1.0f);
    // Enough for up to 40 cycles until the target is taken up and 100 for the falling ramp.
    for (int cycle = 0; cycle < 140; ++cycle) {
        setOvertones(3);
        layer->update(voice, context);
    }
    EXPECT_EQ(voice.overtoneParameters(2).amplitude, 0.0f);
}

// The game puts one definition on every sound: sounds of several sound definitions play it on the
// audio thread while the driver changes its bands and a view reads them.
TEST(SilenceFrequencyBands, SoundsPlayWhileAnotherThreadChangesTheBands)
{
    auto silence = std::make_shared<SilenceFrequencyBands::Definition>();
    std::vector<std::shared_ptr<Toneforge::Sound>> sounds;
    for (int i = 0; i < 2; ++i) {
        // Only the silence definition is shared, as in the game: the other layers of a sound
        // definition read their parameters under its own mutex alone.
        auto harmonics = std::make_shared<HarmonicOvertones::Definition>();
        harmonics->createHarmonicSeries(12, 1.0f, 0.1f, true);
        auto envelope = std::make_shared<ADSRDynamics::Definition>();
        envelope->createADSR(5.0f, 1.0f, 20.0f, 0.6f, 1000.0f, 0.5f, 20.0f);
        auto definition = std::make_shared<Toneforge::SoundDefinition>();
        definition->addLayerToBack(harmonics);
        definition->addLayerToBack(envelope);
        definition->addLayerToBack(silence);
        sounds.push_back(definition->createSound(4));
    }
    // A sound's mutex is not that of the silence definition, so holding it does not keep the
    // driver out; the shared definition has to guard its bands itself.
    ASSERT_NE(sounds[0]->mutex(), silence->mutex());

    std::atomic<bool> playing{true};
    auto play = [&](Toneforge::Sound& sound, int key) {
        Toneforge::Context context;
        sound.prepareForOperation(context);
        float peak = 0.0f;
        for (int cycle = 0; cycle < 3000; ++cycle) {
            // Each note is held for 150 of 200 cycles. Cycle 350 releases key + 1, the key that
            // was started at cycle 200.
            if (cycle % 200 == 0)
                sound.noteOn(Toneforge::NoteOn(0, key + cycle / 200 % 5, 0.7f, 1.0f), context);
            if (cycle % 200 == 150)
                sound.noteOff(Toneforge::NoteOff(0, key + cycle / 200 % 5, 0.0f), context);
            sound.prepareForCycle(context);
            for (int sample = 0; sample < context.samplesPerCycle(); ++sample) {
                float frame[2] = {0.0f, 0.0f};
                sound.synthesizeOneSample(frame, context);
                peak = std::max(peak, std::abs(frame[0]));
            }
        }
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_GT(peak, 0.0f);
    };
    // Each pass adds 30 bands, six overtones for each of five notes. The fundamentals are those of
    // keys 57 to 61, which the first sound plays, so the bands fall on its overtones. Later passes
    // touch the same bands, until each 50th step clears them and the next pass adds new ones.
    std::thread driver([&] {
        for (int step = 0; playing; ++step) {
            for (int note = 0; note < 5; ++note) {
                const float fundamental = 220.0f * std::pow(2.0f, float(note) / 12.0f);
                for (int overtone = 1; overtone <= 6; ++overtone)
                    EXPECT_TRUE(silence->addStopBand(band(fundamental * float(overtone), {note})));
            }
            silence->touchBandsByNoteIndex(step % 5);
            silence->timeStep();
            silence->pushStatusToRangeHistory(double(step) * 0.01);
            silence->removeIdleBands(3);
            if (step % 50 == 49)
                silence->clearAllStopBands();
            std::this_thread::yield();
        }
    });
    // A view of the bands, which does not wait for the sounds.
    std::thread viewer([&] {
        size_t seen = 0;
        while (playing) {
            for (const StopBand& shown : silence->stopBands())
                seen += shown.isValid() ? 1 : 0;
            seen += SilenceFrequencyBands::Definition(*silence).stopBandCount();
            std::this_thread::yield();
        }
        EXPECT_GT(seen, 0u);
    });
    std::thread first([&] { play(*sounds[0], 57); });
    // The second sound plays on this thread. The flag falls only after both sounds are done, so
    // driver and viewer run until then; joining either before that would wait forever, as their
    // loops end on the flag alone.
    play(*sounds[1], 60);
    first.join();
    playing = false;
    driver.join();
    viewer.join();
}

} // namespace

/*
 * Plays notes through a real synthesizer with the collector attached as a decorator, and checks
 * which note starts it reports, at which sample and with which overtones. Rig is the shared setup:
 * it builds a new synthesizer for each test and gathers the reports in infos. A note given between
 * cycles is reported during the next cycle, so the tests call play, then cycle, then look at
 * infos. The last test also feeds the synthesizer's output back, delayed and weakened, to a click
 * detector.
 */
#include <Hearken/ClickDetector1.h>
#include <Hearken/PostNoteOnOvertoneCollector.h>

#include <Signalry/FFTDriver.h>

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/Voice.h>

#include <KorvTest/AllocationCounter.h>
#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using Hearken::ClickDetector;
using Hearken::PostNoteOnOvertoneCollector;

namespace {

// Thirty harmonics of falling amplitude, every third one muted: what the collector reads.
class HarmonicsLayer : public Toneforge::Layer
{
public:
    class Definition : public Toneforge::LayerDefinition
    {
    public:
        std::shared_ptr<Toneforge::Layer> createLayer() override { return std::make_shared<HarmonicsLayer>(); }

    protected:
        void writeParameters(Wirepack::WriteStream&) const override { }
        bool readParameters(Wirepack::ReadStream&) override { return true; }
    };

    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn&, const Toneforge::Context&) override { set(voice); }
    // Set again on update, so the frequencies follow the voice's fundamental if it moves.
    void update(Toneforge::Voice& voice, const Toneforge::Context&) override { set(voice); }
    void noteOff(Toneforge::Voice& voice, const Toneforge::NoteOff&, const Toneforge::Context&) override
    {
        voice.finish();
    }

private:
    static void set(Toneforge::Voice& voice)
    {
        voice.setOvertoneCount(30);
        for (size_t i = 0; i < 30; ++i) {
            Toneforge::Voice::OverToneParameters& p = voice.overtoneParameters(i);
            p.frequency = voice.fundamentalFrequency() * float(i + 1);
            // Indices 2, 5, 8 and so on are silent, which leaves twenty sounding harmonics. That
            // is more than the sixteen a report keeps, so both the skipping and the limit are
            // exercised.
            p.amplitude = i % 3 == 2 ? 0.0f : 0.5f / float(i + 1);
            p.isSinusoid = true;
        }
    }
};

struct Rig
{
    std::shared_ptr<Toneforge::Synthesizer> synthesizer = std::make_shared<Toneforge::Synthesizer>();
    std::shared_ptr<PostNoteOnOvertoneCollector> collector = std::make_shared<PostNoteOnOvertoneCollector>();
    std::vector<ClickDetector::ClickInfo> infos;
    std::vector<float> buffer = std::vector<float>(256, 0.0f);

    Rig()
    {
        auto definition = std::make_shared<Toneforge::SoundDefinition>();
        definition->addLayerToBack(std::make_shared<HarmonicsLayer::Definition>());
        // The 2 is the polyphony, which the dropped-note test relies on. Channel 201 gets the same
        // sound, so a note there differs from a watched one only by its channel.
        EXPECT_TRUE(synthesizer->addSoundForChannel(200, definition->createSound(2)));
        EXPECT_TRUE(synthesizer->addSoundForChannel(201, definition->createSound(2)));
        synthesizer->addDecorator(collector);
        // The listener captures this, so a Rig must stay where it was built: a copy's collector
        // would still report into the first object's infos.
        EXPECT_GT(collector->addListener([this](const ClickDetector::ClickInfo& info) { infos.push_back(info); }), 0);
        synthesizer->prepareForOperation();
        // Room for the reports in advance, so push_back in the listener does not allocate while
        // CollectingAllocatesNothing is counting.
        infos.reserve(16);
    }

    // Renders one block into the single output channel; samples must not exceed the 256 floats of
    // buffer.
    void cycle(int samples)
    {
        float* out[1] = {buffer.data()};
        synthesizer->prepareForCycle(samples);
        synthesizer->calculateCycle(out);
    }

    void play(int channel, int key)
    {
        synthesizer->control(std::make_shared<Toneforge::NoteOn>(channel, key, 0.8f, 1.0f));
    }
};

} // namespace

TEST(PostNoteOnOvertoneCollectorTest, ReportsTheNoteStartAndItsVoiceOvertones)
{
    Rig rig;
    rig.cycle(256);
    rig.cycle(100);
    rig.play(200, 45);
    rig.play(201, 48); // not the watched channel
    EXPECT_TRUE(rig.infos.empty()); // read in the cycle after the note-on
    rig.cycle(256);
    ASSERT_EQ(rig.infos.size(), 1u);
    const ClickDetector::ClickInfo& info = rig.infos[0];
    EXPECT_EQ(info.key, 45);
    // The two cycles before the note made 256 + 100 samples, so the note starts with sample 356.
    EXPECT_EQ(info.startSample, 356);
    // Of thirty harmonics the muted ones are left out and the first sixteen others kept.
    ASSERT_EQ(info.overtoneCount, ClickDetector::maxOvertones);
    // Key 45 lies two octaves below 69, so its fundamental is 440 / 4 = 110 Hz. The third harmonic
    // is muted, so the third entry is the fourth harmonic, 440 Hz.
    EXPECT_FLOAT_EQ(info.frequencies[0], 110.0f);
    EXPECT_FLOAT_EQ(info.frequencies[1], 220.0f);
    EXPECT_FLOAT_EQ(info.frequencies[2], 440.0f);
    EXPECT_FLOAT_EQ(info.amplitudes[2], 0.5f / 4.0f);
    // The kept harmonics are 1, 2, 4, 5, 7, 8 and so on; the sixteenth of them is number 23.
    EXPECT_FLOAT_EQ(info.frequencies[15], 110.0f * 23.0f);

    rig.cycle(256);
    // The note still sounds, but a start is reported once.
    EXPECT_EQ(rig.infos.size(), 1u);
    // 256 + 100 + 256 + 256 samples.
    EXPECT_EQ(rig.collector->outputSamples(), 868);
}

TEST(PostNoteOnOvertoneCollectorTest, TwoNotesInOneCycleAreBothReportedWithTheirOwnVoices)
{
    Rig rig;
    rig.cycle(64);
    rig.play(200, 69);
    rig.play(200, 81);
    rig.cycle(64);
    ASSERT_EQ(rig.infos.size(), 2u);
    EXPECT_EQ(rig.infos[0].key, 69);
    EXPECT_EQ(rig.infos[1].key, 81);
    // Key 81 is an octave above 69. Had the second report read the first note's voice, this would
    // be 440 Hz.
    EXPECT_FLOAT_EQ(rig.infos[1].frequencies[0], 880.0f);
    EXPECT_EQ(rig.infos[1].startSample, 64);
}

TEST(PostNoteOnOvertoneCollectorTest, NoteWithoutAVoiceIsNotReported)
{
    KorvTest::TraceCapture traces;
    Rig rig;
    rig.play(200, 60);
    rig.play(200, 62);
    rig.play(200, 64); // polyphony 2: dropped
    rig.cycle(32);
    ASSERT_EQ(rig.infos.size(), 2u);
    EXPECT_EQ(rig.infos[1].key, 62);
}

TEST(PostNoteOnOvertoneCollectorTest, CollectingAllocatesNothing)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs the sanitizer build";
    Rig rig;
    auto event = std::make_shared<Toneforge::NoteOn>(200, 69, 0.8f, 1.0f);
    rig.cycle(256);
    // The synthesizer's own note-on is not the collector's: only the collector's calls are counted.
    rig.synthesizer->control(event);
    const auto unplayed = std::make_shared<Toneforge::NoteOn>(200, 70, 0.8f, 1.0f);
    // Both events are built before counting starts, so their own allocations stay out of it. The
    // count does include the following cycle and the listener it calls.
    KorvTest::AllocationCounter counter;
    rig.collector->control(*rig.synthesizer, unplayed); // no voice took it: looked for, not reported
    rig.cycle(256);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(rig.infos.size(), 1u);
}

// The whole loop as the game wires it: the synthesizer plays clicks, the collector tells the click
// detector, and the synthesizer's own output comes back 80 ms later, 20 dB down, with noise.
TEST(PostNoteOnOvertoneCollectorTest, ClicksOfTheSynthesizerAreMeasuredThroughTheLoop)
{
    Rig rig;
    auto driver = std::make_shared<Signalry::FFTDriver>();
    ASSERT_TRUE(driver->prepare(44100.0f, 0.08f));
    auto detector = std::make_shared<Hearken::ClickDetector1>();
    // The driver is set before prepare, which then registers the detector with it; with no driver,
    // prepare would only trace a warning.
    detector->setExternalFFT(driver);
    detector->prepare(44100.0f, 3);
    EXPECT_GT(rig.collector->addListener([detector](const ClickDetector::ClickInfo& info) {
        detector->addClickInfo(info);
    }), 0);

    const int delay = int(0.08 * 44100);
    // Longer than the delay, so a sample is read back before its place in the ring is written
    // again.
    std::vector<float> line(size_t(delay) + 256, 0.0f); // the way back to the microphone
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    const int blocks = int(5.0 * 44100 / 256);
    for (int b = 0; b < blocks; ++b) {
        const int sample = b * 256;
        // True for the first block that starts at or after each multiple of 22050, so a click
        // sounds every half second, eight in all. The second one falls in block 87, at sample
        // 22272. Clicks 0 and 4 use key 81, the others 76.
        if (sample % 22050 < 256 && sample / 22050 < 8)
            rig.play(200, sample / 22050 % 4 == 0 ? 81 : 76);
        // The same grid moved by 2205 samples releases each note about 50 ms after its start, and
        // picks the key by the same rule.
        if ((sample - 2205) % 22050 < 256 && sample >= 2205)
            rig.synthesizer->control(std::make_shared<Toneforge::NoteOff>(200, (sample - 2205) / 22050 % 4 == 0 ? 81 : 76, 0.5f));
        // Runs before the input below, so the detector has been told of a click before it gets
        // that block's sound.
        rig.cycle(256);
        std::vector<float> heard(256);
        for (int i = 0; i < 256; ++i) {
            const size_t at = size_t(sample + i);
            line[at % line.size()] = rig.buffer[size_t(i)];
            const size_t back = (at + line.size() - size_t(delay)) % line.size();
            heard[size_t(i)] = (at >= size_t(delay) ? 0.1f * line[back] : 0.0f) + noise(random);
        }
        // The driver gets as many samples as the synthesizer made, so startSample and the input
        // position count on one scale.
        driver->input(heard.data(), 256);
    }
    EXPECT_EQ(rig.infos.size(), 8u);
    EXPECT_EQ(detector->measuredDelayCount(), 8);
    EXPECT_NEAR(detector->filteredClickDelaySeconds(), 0.08f, 0.005f);
}

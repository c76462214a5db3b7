/*
 * Checks the ready-made example instruments from their definitions up to rendered audio. One table
 * holds the expected overtones and envelopes, and the tests compare it with the sounds,
 * synthesizers and database entries that SynthesisExamples creates. The graph tests add a
 * synthesizer module to a network, run blocks, send notes between them and look for sound or
 * silence in the mono output. The self-test fixture switches to a temporary directory, lets the
 * examples write their files there and reads them back. Most audio checks rest on the peak level
 * within a stretch of time.
 */
#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/SynthesisExamples.h>

#include <Toneforge/Context.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <TimbrekitTest/ExampleInTheGraph.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::ADSRDynamics;
using Timbrekit::HarmonicOvertones;
using Timbrekit::SynthesisExamples;
using Toneforge::InstrumentDefinitionId;

namespace {

struct Example
{
    SynthesisExamples::InstrumentType type;
    const char* id;
    int overtones;
    float first;
    float last;
    bool sinusoid;
    std::vector<std::pair<float, float>> envelope; // (ms, level)
};

const Example examples[] = {
    {SynthesisExamples::BasicTestInstrument1, "basic-test-instrument-1", 14, 0.1f, 0.03f, true,
        {{60, 0.3f}, {50, 0.1f}, {900, 0.07f}, {100, 0}}},
    {SynthesisExamples::BasicTestInstrument2, "basic-test-instrument-2", 10, 0.1f, 0.02f, true,
        {{200, 0.1f}, {50, 0.15f}, {900, 0.07f}, {100, 0}}},
    {SynthesisExamples::BasicNoiseInstrument1, "basic-noise-instrument-1", 5, 0.1f, 0.02f, false,
        {{60, 0.1f}, {50, 0.15f}, {900, 0.07f}, {100, 0}}},
};

// The instrument database lives while somebody holds it; each test starts with a fresh one.
class Examples : public ::testing::Test
{
protected:
    std::shared_ptr<Toneforge::InstrumentDB> database = Toneforge::InstrumentDB::instance();
};

// Gives an empty id for a channel without an instrument, so a comparison with the expected id
// fails in the normal way and no null pointer is followed.
InstrumentDefinitionId idOnChannel(const Toneforge::Synthesizer& synthesizer, int channel)
{
    std::shared_ptr<Toneforge::Instrument> instrument = synthesizer.instrument(channel);
    return instrument ? instrument->instrumentId() : InstrumentDefinitionId();
}

// Peak of |sample| in [from, to) seconds of a mono 44100 Hz rendering.
float peak(const std::vector<float>& samples, double from, double to)
{
    // Both ends are cut to the length of the data, so callers may pass a time past the end. A
    // range that lies wholly behind the data gives 0, the same as silence.
    const size_t begin = std::min(samples.size(), size_t(from * 44100));
    const size_t end = std::min(samples.size(), size_t(to * 44100));
    float result = 0.0f;
    for (size_t i = begin; i < end; ++i)
        result = std::max(result, std::fabs(samples[i]));
    return result;
}

} // namespace

TEST_F(Examples, SoundsAreTheTwoLayerExamples)
{
    Toneforge::Context context;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.id);
        std::shared_ptr<Toneforge::Sound> sound = SynthesisExamples::createSound(example.type, context);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->voiceCount(), 64);
        EXPECT_EQ(sound->countFreeVoices(), 64);
        std::shared_ptr<Toneforge::SoundDefinition> definition = sound->definition();
        ASSERT_TRUE(definition);
        EXPECT_STREQ(definition->instrumentId().c_str(), example.id);
        ASSERT_EQ(definition->layerDefinitionCount(), 2u);

        auto overtones = std::dynamic_pointer_cast<HarmonicOvertones::Definition>(definition->layer(0));
        ASSERT_TRUE(overtones);
        const auto& list = overtones->overtTones();
        ASSERT_EQ(list.size(), size_t(example.overtones));
        const float n = float(example.overtones);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_FLOAT_EQ(list[i].multiple, float(i + 1));
            // Dividing by n + 1 means the last overtone does not quite reach the amplitude in the
            // table. With 14 overtones from 0.1 to 0.03, the last has a share of 13/15 and an
            // amplitude of 0.0133 + 0.0260 = 0.0393.
            const float share = float(i) / (n + 1.0f);
            EXPECT_NEAR(list[i].amplitude, (1.0f - share) * example.first + share * example.last, 1e-6f);
            EXPECT_EQ(list[i].isSinusoid, example.sinusoid);
        }

        auto envelope = std::dynamic_pointer_cast<ADSRDynamics::Definition>(definition->layer(1));
        ASSERT_TRUE(envelope);
        ASSERT_EQ(envelope->points().size(), example.envelope.size());
        for (size_t i = 0; i < example.envelope.size(); ++i) {
            EXPECT_FLOAT_EQ(envelope->point(i).durationMS, example.envelope[i].first);
            EXPECT_FLOAT_EQ(envelope->point(i).level, example.envelope[i].second);
            // Durations are also kept in samples at 44100 Hz, rounded to the nearest: 60 ms is 60
            // * 44.1 = 2646.
            EXPECT_EQ(envelope->point(i).samples, int(std::lround(example.envelope[i].first * 44.1f)));
        }
    }
}

TEST_F(Examples, NoiseExampleSoundsWithNoiseBands)
{
    Toneforge::Context context;
    std::shared_ptr<Toneforge::Sound> sound
        = SynthesisExamples::createSound(SynthesisExamples::BasicNoiseInstrument1, context);
    ASSERT_TRUE(sound);
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, 57, 0.8f, 1.0f), context);
    float loudest = 0.0f;
    for (int cycle = 0; cycle < 200; ++cycle) {
        sound->prepareForCycle(context);
        for (int i = 0; i < context.samplesPerCycle(); ++i) {
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            ASSERT_TRUE(std::isfinite(frame[0]));
            loudest = std::max(loudest, std::fabs(frame[0]));
        }
    }
    EXPECT_GT(loudest, 1e-3f);
    // The voice is looked up after the last cycle, so the note must still be sounding then. Its
    // parameters show that the noise setting of the definition arrived in all five overtones.
    std::vector<Toneforge::Voice*> voices = sound->activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    ASSERT_EQ(voices[0]->overtoneCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(voices[0]->overtoneParameters(i).isSinusoid);
}

TEST_F(Examples, TypesOutsideTheExamplesGiveNothing)
{
    Toneforge::Context context;
    // 0 and 4 are the direct neighbours of the valid types 1 to 3. The cast lets such values
    // through, so both functions have to check for themselves, and each reports under its own
    // name.
    for (int type : {0, 4, -1}) {
        TraceCapture traces;
        const auto instrumentType = SynthesisExamples::InstrumentType(type);
        EXPECT_FALSE(SynthesisExamples::createSound(instrumentType, context));
        EXPECT_FALSE(SynthesisExamples::createSynthesizer(instrumentType));
        const QByteArray number = QByteArray::number(type);
        EXPECT_TRUE(
            traces.contains(Trace::Error, "SynthesisExamples::createInstrument # No such instrument type " + number));
        EXPECT_TRUE(
            traces.contains(Trace::Error, "SynthesisExamples::createSynthesizer # No such synth type " + number));
    }
    // A refused type must not leave an entry behind in the database either.
    EXPECT_EQ(database->instrumentCount(), 0u);
}

TEST_F(Examples, SynthesizersPlayTheirExampleOnChannelZero)
{
    for (const Example& example : examples) {
        SCOPED_TRACE(example.id);
        std::shared_ptr<Toneforge::Synthesizer> synthesizer = SynthesisExamples::createSynthesizer(example.type);
        ASSERT_TRUE(synthesizer);
        EXPECT_EQ(synthesizer->instrumentCount(), 1u);
        EXPECT_STREQ(idOnChannel(*synthesizer, 0).c_str(), example.id);
        EXPECT_TRUE(database->hasInstrument(InstrumentDefinitionId(example.id)));

        synthesizer->prepareForOperation();
        synthesizer->control(std::make_shared<Toneforge::NoteOn>(0, 60, 0.8f, 1.0f));
        // The buffer has exactly the 512 frames asked for in each cycle, and the one pointer in
        // channels makes the output mono. Twenty cycles are 10240 frames, about 0.23 seconds,
        // which lies within the envelope of each example.
        std::vector<float> samples(512);
        float* channels[] = {samples.data()};
        float loudest = 0.0f;
        for (int cycle = 0; cycle < 20; ++cycle) {
            synthesizer->prepareForCycle(512);
            synthesizer->calculateCycle(channels);
            loudest = std::max(loudest, peak(samples, 0, 1));
        }
        EXPECT_GT(loudest, 1e-3f);
    }
}

TEST_F(Examples, AnExampleIsFiledOnceAndEachSynthesizerHasItsOwnInstrument)
{
    std::shared_ptr<Toneforge::Synthesizer> first = SynthesisExamples::createSynthesizer1();
    std::shared_ptr<Toneforge::Synthesizer> second = SynthesisExamples::createSynthesizer1();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(database->instrumentCount(), 1u);
    std::shared_ptr<Toneforge::Instrument> filed = database->instrument(SynthesisExamples::basicTestInstrument1Id());
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->soundCount(), 1u);
    ASSERT_TRUE(first->instrument(0) && second->instrument(0));
    // Neither the instrument nor its sound may be shared, otherwise notes played on one
    // synthesizer would take voices from the other.
    EXPECT_NE(first->instrument(0), second->instrument(0));
    EXPECT_NE(first->instrument(0)->sound(0), second->instrument(0)->sound(0));
}

TEST_F(Examples, CreateSynthPutsTheDatabaseInstrumentOnTheChannelWithoutFilingAnything)
{
    // The returned synthesizer is dropped; the call is made because it files the example, which
    // createSynth then finds by its id.
    SynthesisExamples::createSynthesizer2();
    const size_t filed = database->instrumentCount();

    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> module
        = SynthesisExamples::createSynth(SynthesisExamples::basicTestInstrument2Id(), 200);
    ASSERT_TRUE(module && module->synthesizer());
    EXPECT_TRUE(module->id().startsWith("synthmodule-"));
    EXPECT_STREQ(idOnChannel(*module->synthesizer(), 200).c_str(), "basic-test-instrument-2");
    EXPECT_EQ(module->synthesizer()->instrumentCount(), 1u);
    EXPECT_EQ(database->instrumentCount(), filed);

    TraceCapture traces;
    // An unknown id still gives a module with a synthesizer, only with nothing on the channel.
    // Callers therefore can't tell from the pointer that the instrument was not found.
    module = SynthesisExamples::createSynth(InstrumentDefinitionId("no-such-instrument"), 200);
    ASSERT_TRUE(module && module->synthesizer());
    EXPECT_FALSE(module->synthesizer()->instrument(200));
    EXPECT_TRUE(traces.contains(Trace::Error, "No instrument with id [no-such-instrument]"));
    EXPECT_EQ(database->instrumentCount(), filed);

    std::shared_ptr<Toneforge::Synthesizer> synthesizer = SynthesisExamples::createSynthesizer1();
    module = SynthesisExamples::createSynthModule(synthesizer);
    EXPECT_EQ(module->synthesizer(), synthesizer);
}

using ExamplesInTheGraph = TimbrekitTest::GraphToMonoFile;

TEST_F(ExamplesInTheGraph, AddSynthHandsTheGraphAModuleThatPlaysTheExample)
{
    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> module
        = SynthesisExamples::addSynth(m_network, SynthesisExamples::BasicTestInstrument2);
    ASSERT_TRUE(module);
    // This block runs before any note is sent. It gives the first 512 samples, which have to be
    // silent, and together with the 40 blocks after the note makes up the 41 * 512 expected below.
    runBlocks(1);
    EXPECT_TRUE(m_network->moduleIds().contains(module->id()));
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 64, 0.8f, 1.0f));
    runBlocks(40);
    const std::vector<float> samples = output();
    ASSERT_EQ(samples.size(), size_t(41 * 512));
    EXPECT_EQ(peak(samples, 0, 512.0 / 44100), 0.0f);
    EXPECT_GT(peak(samples, 0, 1), 1e-3f);
}

TEST_F(ExamplesInTheGraph, AddSynthByIdPlaysOnTheChosenChannel)
{
    // Only needed to file the example, since addSynth with an id looks it up in the database.
    SynthesisExamples::createSynthesizer1();
    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> module
        = SynthesisExamples::addSynth(m_network, SynthesisExamples::basicTestInstrument1Id(), 5);
    ASSERT_TRUE(module);
    runBlocks(1);
    // The first note goes to channel 0, where no instrument sits, so all 1 + 10 blocks up to here
    // must be silent, 5632 samples or about 0.13 seconds. Only the note on channel 5 may be heard,
    // from the twelfth block on.
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 64, 0.8f, 1.0f));
    runBlocks(10);
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(5, 64, 0.8f, 1.0f));
    runBlocks(10);
    const std::vector<float> samples = output();
    EXPECT_EQ(peak(samples, 0, 11 * 512.0 / 44100), 0.0f);
    EXPECT_GT(peak(samples, 11 * 512.0 / 44100, 1), 1e-3f);
}

TEST_F(ExamplesInTheGraph, NothingReachesTheGraphWithoutASynthesizer)
{
    const QList<QByteArray> before = m_network->moduleIds();
    TraceCapture traces;
    // The two unknown types account for the two error lines counted below. The calls with a null
    // synthesizer and a null network must fail as well, but without that message.
    EXPECT_FALSE(SynthesisExamples::addSynth(m_network, SynthesisExamples::InstrumentType(0)));
    EXPECT_FALSE(SynthesisExamples::addSynth(m_network, SynthesisExamples::InstrumentType(4)));
    EXPECT_FALSE(SynthesisExamples::addSynthModule(m_network, nullptr));
    EXPECT_FALSE(SynthesisExamples::addSynthModule(nullptr, SynthesisExamples::createSynthesizer1()));
    // A block is run before the ids are compared, as in the tests where a module does appear, so
    // both cases look at the network at the same point.
    runBlocks(1);
    EXPECT_EQ(m_network->moduleIds(), before);
    EXPECT_EQ(traces.count(Trace::Error, "No such synth type"), 2);
}

// The self-test writes into the working directory; each test gets an empty one.
class SelfTest : public Examples
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_directory.path()));
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time QTemporaryDir removes it. Later tests also find the old working directory again.
    void TearDown() override { QDir::setCurrent(m_previous); }

    QStringList files() const { return QDir(m_directory.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_directory;
    QString m_previous;
};

struct Rendering
{
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
};

Rendering readRendering(const QString& name)
{
    Signalry::AudioFileInputUtil file(name);
    Rendering result;
    // A file that can't be opened gives no samples, 0 channels and rate 0, so the checks on these
    // values fail and nothing crashes.
    if (!file.isOpen())
        return result;
    result.channels = file.channelCount();
    result.rate = file.sampleRate();
    result.samples = file.readAllFrames();
    return result;
}

TEST_F(SelfTest, WritesFourMonoFilesOfWholeCycles)
{
    TraceCapture traces;
    SynthesisExamples::runTests();
    EXPECT_EQ(traces.countAtLeast(Trace::Error), 0) << traces.dump().constData();
    EXPECT_EQ(files(),
        QStringList(
            {"test-instrument-1.wav", "test-instrument-2.wav", "test-synthesizer-1.wav", "test-synthesizer-2.wav"}));

    // 1379 + 2757 cycles of 32 frames for the sound, 4 x 1337 cycles of 33 for the synthesizer.
    const struct
    {
        const char* name;
        size_t frames;
    } expected[] = {{"test-instrument-1.wav", 132352}, {"test-instrument-2.wav", 132352},
        {"test-synthesizer-1.wav", 176484}, {"test-synthesizer-2.wav", 176484}};
    // Lengths are whole seconds rounded up to full cycles. One second is 44100 / 32 = 1378.1, so
    // 1379 cycles, and two seconds take 2757; together 4136 * 32 = 132352 frames. With 33 frames a
    // second takes 1337 cycles, and four of them give 5348 * 33 = 176484.
    for (const auto& file : expected) {
        SCOPED_TRACE(file.name);
        const Rendering rendering = readRendering(file.name);
        EXPECT_EQ(rendering.channels, 1);
        EXPECT_EQ(rendering.rate, 44100);
        EXPECT_EQ(rendering.samples.size(), file.frames);
        EXPECT_GT(peak(rendering.samples, 0, 1), 1e-3f);
        EXPECT_LT(peak(rendering.samples, 0, 4), 1.0f);
    }
}

TEST_F(SelfTest, InstrumentFileEndsInSilenceOnceEveryEnvelopeHasRunOut)
{
    for (auto type : {SynthesisExamples::BasicTestInstrument1, SynthesisExamples::BasicTestInstrument2,
             SynthesisExamples::BasicNoiseInstrument1}) {
        SCOPED_TRACE(type);
        TraceCapture traces;
        SynthesisExamples::testBasicInstrument(type);
        EXPECT_EQ(traces.countAtLeast(Trace::Error), 0) << traces.dump().constData();
        EXPECT_TRUE(traces.contains(Trace::Info, "Synthesis 2 done - 64 free voices"));
        const Rendering rendering = readRendering(QString("test-instrument-%1.wav").arg(int(type)));
        ASSERT_EQ(rendering.samples.size(), 132352u);
        // The second and third notes start at the second second and are released at once.
        EXPECT_GT(peak(rendering.samples, 0.0, 1.0), 1e-3f);
        EXPECT_GT(peak(rendering.samples, 1.01, 2.0), 1e-3f);
        // The longest envelope in the table is 200 + 50 + 900 + 100 = 1250 ms. Even played in full
        // from the start of the second second it ends near 2.25 seconds, before this window. The
        // file is about 3 seconds long, so the window is cut there.
        EXPECT_EQ(peak(rendering.samples, 2.4, 4.0), 0.0f);
    }
}

TEST_F(SelfTest, SynthesizerTestOfAnyOtherTypePlaysTheSecondExample)
{
    // The type given still decides the number in the file name, so the noise type writes file 3,
    // but with the sound of the second example.
    SynthesisExamples::testBasicSynthesizer(SynthesisExamples::BasicTestInstrument2);
    SynthesisExamples::testBasicSynthesizer(SynthesisExamples::BasicNoiseInstrument1);
    const Rendering second = readRendering("test-synthesizer-2.wav");
    const Rendering third = readRendering("test-synthesizer-3.wav");
    // Must come before the comparison: two files that could not be read would both be empty and so
    // compare as equal. The equality itself relies on two runs giving the same samples.
    ASSERT_EQ(second.samples.size(), 176484u);
    EXPECT_EQ(third.samples, second.samples);
}

TEST_F(SelfTest, UnknownTypeWritesNoFile)
{
    TraceCapture traces;
    SynthesisExamples::testBasicInstrument(SynthesisExamples::InstrumentType(7));
    EXPECT_TRUE(traces.contains(Trace::Error, "SynthesisExamples::createInstrument # No such instrument type 7"));
    EXPECT_TRUE(files().isEmpty());
}

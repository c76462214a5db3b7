/*
 * Compares what a sound renders through PartialRenderer with three references: the scalar path,
 * the rendering of one sample at a time, and the exact cosine. A scripted layer moves its partials
 * the same way on every replay, so that two renderings differ only by the arithmetic behind them.
 * The order of calls is the same throughout: prepareForOperation, then noteOn, then
 * prepareForCycle before the samples of each cycle, into a cleared buffer. The chosen CPU path is
 * a setting of the whole process, which is why the fixture puts it back.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/PartialRenderer.h>
#include <Toneforge/Sinusoid.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Voice.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace Toneforge;

namespace {

using Path = PartialRenderer::CpuPath;

// Partials that move every cycle: frequencies glide (vibrato), amplitudes swell, and the partial
// count grows and shrinks, so lanes appear and vanish mid-note. Some partials sit in the fade bands
// at both ends of the audible range, some are noise.
class MovingPartialsLayer : public Layer
{
public:
    // Each switch turns off one kind of movement, so a scenario can test a single one. The
    // scenarios fill these fields by position, so their order must not change.
    struct Settings
    {
        int partials = 12;
        bool vibrato = true;
        bool changeCount = true;
        bool noise = true;
        bool fadeBands = true;
    };

    explicit MovingPartialsLayer(Settings settings)
        : m_settings(settings)
    { }

    // Restarts the script at step 0. Without this a second rendering would go on where the first
    // one ended and could not be compared with it.
    void noteOn(Voice& voice, const NoteOn&, const Context&) override
    {
        m_cycle = 0;
        set(voice);
    }
    void update(Voice& voice, const Context&) override
    {
        ++m_cycle;
        set(voice);
    }

private:
    void set(Voice& voice)
    {
        // Takes away one partial every three steps, four at most, and then starts over: 12
        // partials give 12, 11, 10, 9, 8 and then 12 again from step 15 on.
        int count = m_settings.partials;
        if (m_settings.changeCount)
            count = m_settings.partials - (m_cycle / 3) % 5;
        // At least one partial is kept. A negative count would turn into a huge number when cast
        // to size_t.
        voice.setOvertoneCount(size_t(std::max(count, 1)));
        // The frequencies swing by 1 percent either way. The value depends on the step alone, so
        // every replay gets the same curve.
        const float wobble = m_settings.vibrato ? 1.0f + 0.01f * std::sin(0.7f * float(m_cycle)) : 1.0f;
        for (size_t i = 0; i < voice.overtoneCount(); ++i) {
            Voice::OverToneParameters& p = voice.overtoneParameters(i);
            p.frequency = voice.fundamentalFrequency() * float(i + 1) * wobble;
            // Each partial is weaker than the one below it, 0.5, 0.25, 0.167 and so on, and with
            // vibrato it swells by up to 30 percent either way.
            p.amplitude = 0.5f / float(i + 1) * (m_settings.vibrato ? 1.0f + 0.3f * std::cos(0.3f * float(m_cycle)) : 1.0f);
            // Every fifth partial is noise: of 13 partials these are the ones at index 4 and 9.
            p.isSinusoid = !(m_settings.noise && i % 5 == 4);
        }
        // Comes after the loop because it overwrites two of the frequencies set there. With three
        // partials or more, at least one keeps its ordinary place.
        if (m_settings.fadeBands && voice.overtoneCount() >= 3) {
            voice.overtoneParameters(0).frequency = 17.5f;
            voice.overtoneParameters(1).frequency = 19750.0f;
        }
    }

    Settings m_settings;
    int m_cycle = 0;
};

class MovingPartialsDefinition : public LayerDefinition
{
public:
    explicit MovingPartialsDefinition(MovingPartialsLayer::Settings settings)
        : m_settings(settings)
    { }
    std::shared_ptr<Layer> createLayer() override { return std::make_shared<MovingPartialsLayer>(m_settings); }

protected:
    // The definition lives only in memory in these tests, so there are no parameters to store.
    void writeParameters(Wirepack::WriteStream&) const override { }
    bool readParameters(Wirepack::ReadStream&) override { return true; }

private:
    MovingPartialsLayer::Settings m_settings;
};

struct Scenario
{
    const char* name;
    MovingPartialsLayer::Settings settings;
    // One note for each key. The sound is made with as many voices, so no note has to take the
    // voice of another.
    std::vector<int> keys;
    bool stereo = false;
    int cycleFrames = 64;
    int cycles = 40;
    // The default of -1 never equals the cycle counter, so no note is released.
    int noteOffCycle = -1;
};

// One sound per scenario, played again from the start for every rendering: the stereo space places
// partials by the sound's address, so only the same sound places them alike.
struct ScenarioSound
{
    explicit ScenarioSound(const Scenario& s)
        : scenario(s)
    {
        // Noise partials read these tables, so they are filled before anything is rendered.
        Sinusoid::initNoiseTables();
        auto definition = std::make_shared<SoundDefinition>();
        definition->addLayerToBack(std::make_shared<MovingPartialsDefinition>(scenario.settings));
        sound = definition->createSound(int(scenario.keys.size()));
        if (scenario.stereo)
            sound->setSpaceEngineStereo(0.8f);
        // The cycle length has to be in the context before prepareForOperation is given it.
        context.setSamplesPerCycle(scenario.cycleFrames);
        sound->prepareForOperation(context);
    }

    // Left then right of every cycle, rendered a cycle at a time, or a sample at a time.
    std::vector<float> render(bool wholeCycles)
    {
        // Ends the notes of the rendering before this one, so that every call starts with just the
        // notes struck below.
        sound->allNotesOff();
        for (int key : scenario.keys)
            sound->noteOn(NoteOn(0, key, 0.9f, 1.0f), context);
        const size_t frames = size_t(scenario.cycleFrames);
        std::vector<float> out;
        std::vector<float> left(frames), right(frames);
        for (int c = 0; c < scenario.cycles; ++c) {
            // Releases the first key only, before the cycle is prepared. With keys 70 and 74 and a
            // release in cycle 10, key 74 plays on to the end.
            if (c == scenario.noteOffCycle)
                sound->noteOff(NoteOff(0, scenario.keys.front(), 0.5f), context);
            sound->prepareForCycle(context);
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            // Both branches fill the same two buffers, so the results can be compared index by
            // index.
            if (wholeCycles) {
                sound->synthesizeCycle(left.data(), right.data(), scenario.cycleFrames, context);
            } else {
                for (size_t i = 0; i < frames; ++i) {
                    float frame[2] = {0.0f, 0.0f};
                    sound->synthesizeOneSample(frame, context);
                    left[i] = frame[0];
                    right[i] = frame[1];
                }
            }
            // Each cycle adds its left samples and then its right ones: 40 cycles of 64 frames
            // give 40 * 2 * 64 = 5120 values.
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        return out;
    }

    // Only a reference, so the scenario must outlive this object. Those in the static list do.
    const Scenario& scenario;
    std::shared_ptr<Sound> sound;
    Context context;
};

// The peak without its sign. The limits below are fractions of it, so that quiet and loud
// scenarios are judged alike.
float loudestOf(const std::vector<float>& samples)
{
    float loudest = 0.0f;
    for (float v : samples)
        loudest = std::max(loudest, std::fabs(v));
    return loudest;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    float largest = 0.0f;
    // Stops at the shorter length, so that a mismatch is reported above without reading past an
    // end.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// The scalar path is expected on every machine, so the list has at least that entry.
std::vector<Path> supportedPaths()
{
    std::vector<Path> paths;
    for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512}) {
        if (PartialRenderer::isSupported(path))
            paths.push_back(path);
    }
    return paths;
}

// Restores the path the process started with.
class PartialRendererTest : public ::testing::Test
{
protected:
    // Runs also after a failed ASSERT, so a test that stops early does not leave its path to the
    // next one.
    void TearDown() override { (void)PartialRenderer::setCpuPath(m_initial); }
    // Read while the fixture is built, before the test body can change the path.
    Path m_initial = PartialRenderer::cpuPath();
};

const std::vector<Scenario>& scenarios()
{
    // The inner braces are partials, vibrato, changeCount, noise and fadeBands. After them come
    // the keys, then stereo, cycleFrames, cycles and noteOffCycle where they differ from the
    // defaults. The chord has 8 * 20 = 160 partials and the row after it 20 * 16 = 320.
    static const std::vector<Scenario> list = {
        {"one steady sine", {1, false, false, false, false}, {69}},
        {"chord of eight voices", {20, false, false, false, false}, {48, 52, 55, 60, 64, 67, 72, 76}},
        {"more lanes than a chunk", {16, true, false, false, false}, {36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53, 55,
                                                                        57, 59, 60, 62, 64, 65, 67, 69}},
        {"ramps, counts, noise and fades", {13, true, true, true, true}, {45, 57, 64}},
        {"stereo", {9, true, true, true, true}, {50, 62}, true},
        {"one-frame cycles", {7, true, true, false, true}, {60}, false, 1, 300},
        {"odd cycles across sub-blocks", {11, true, true, true, true}, {40, 59}, true, 300, 12},
        {"cycles of 63", {5, true, false, false, false}, {70}, false, 63, 30},
        {"cycles of 65 with a note-off", {5, true, true, true, false}, {70, 74}, false, 65, 30, 10},
    };
    return list;
}

} // namespace

TEST_F(PartialRendererTest, EveryCpuPathRendersWhatTheScalarPathRenders)
{
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // One sound serves all the paths of a scenario. A sound made anew for each path could
        // place its stereo partials differently.
        ScenarioSound sound(scenario);
        ASSERT_TRUE(PartialRenderer::setCpuPath(Path::Scalar));
        const std::vector<float> reference = sound.render(true);
        const float loudest = loudestOf(reference);
        // A silent reference would agree with any other silent rendering, so the scenario must be
        // audible before it is compared.
        ASSERT_GT(loudest, 0.01f);
        // The scalar path is in this list as well. Its second rendering checks that the replay
        // itself can be repeated.
        for (Path path : supportedPaths()) {
            SCOPED_TRACE(PartialRenderer::name(path));
            ASSERT_TRUE(PartialRenderer::setCpuPath(path));
            // The paths do the same operations in the same order, fused or not: anything above
            // rounding (-100 dB) is a fault.
            EXPECT_LE(largestDifference(sound.render(true), reference), 1e-5f * loudest);
        }
    }
}

TEST_F(PartialRendererTest, BlockRenderingFollowsThePerSamplePath)
{
    // The per-sample path rounds each increment from the float omega; the block path keeps the
    // exact phase, so over a short note the two part only by that rounding. Noise partials read the
    // same tables the same way.
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        ScenarioSound sound(scenario);
        const std::vector<float> block = sound.render(true);
        const std::vector<float> single = sound.render(false);
        // 50 times wider than the limit between the CPU paths, because here two different ways of
        // advancing the phase are compared. At a peak of 0.5 the outputs may differ by 0.00025.
        EXPECT_LE(largestDifference(block, single), 5e-4f * loudestOf(single));
    }
}

TEST_F(PartialRendererTest, SinesAreWithinTheirStatedErrorOfTheExactSine)
{
    // A lone partial with a steady amplitude against cos(2 pi f n / rate), the first partial
    // starting at phase 0 and advancing before its first sample.
    for (Path path : supportedPaths()) {
        ASSERT_TRUE(PartialRenderer::setCpuPath(path));
        for (float frequency : {20.0f, 55.0f, 440.0f, 1234.5f, 7040.0f, 15000.0f, 19400.0f}) {
            SCOPED_TRACE(std::string(PartialRenderer::name(path)) + " " + std::to_string(frequency));
            std::shared_ptr<TestLayers::PartialsLayer::Definition> partials
                = TestLayers::makePartials({{1.0f, 1.0f}});
            auto definition = std::make_shared<SoundDefinition>();
            definition->addLayerToBack(partials);
            std::shared_ptr<Sound> sound = definition->createSound(1);
            Context context;
            context.setSamplesPerCycle(256);
            sound->prepareForOperation(context);
            // The partials layer plays multiples of the key's frequency: pick the key's fraction.
            const float multiple = frequency / NoteOn::keyToFrequencyI(69, 440.0f);
            // Changed before noteOn, so that the note starts at the wanted frequency: for 55 Hz
            // the multiple is 55 / 440 = 0.125.
            partials->partials = {{multiple, 1.0f}};
            sound->noteOn(NoteOn(0, 69, 1.0f, 1.0f), context);
            std::vector<float> out(256);
            double largest = 0.0;
            // Multiplied as floats first, to get the frequency with the rounding the voice has.
            // Near 15000 Hz neighbouring floats lie about 0.001 Hz apart, and such a gap would
            // shift the phase by about 0.0014 radians over these 10240 samples, far more than the
            // limit allows.
            const double f = double(440.0f * multiple);
            for (int c = 0; c < 40; ++c) {
                sound->prepareForCycle(context);
                std::fill(out.begin(), out.end(), 0.0f);
                sound->synthesizeCycle(out.data(), out.data(), 256, context);
                if (c == 0)
                    continue; // the amplitude ramps in over the first cycle
                for (int i = 0; i < 256; ++i) {
                    // Counts from the start of the note and from 1: the first sample of cycle 1 is
                    // number 257.
                    const double n = double(c * 256 + i + 1);
                    // Whole turns are dropped before the cosine, so that its argument stays small
                    // and exact.
                    const double exact = std::cos(2.0 * std::numbers::pi * std::fmod(f * n / 44100.0, 1.0));
                    largest = std::max(largest, std::fabs(double(out[size_t(i)]) - exact));
                }
            }
            // The amplitude is 1, so -94.5 dB allows a difference of about 0.000019.
            EXPECT_LT(20.0 * std::log10(largest), -94.5);
        }
    }
}

TEST_F(PartialRendererTest, ASteadyPartialKeepsItsPhaseForTenMinutes)
{
    std::shared_ptr<TestLayers::PartialsLayer::Definition> partials = TestLayers::makePartials({{1.0f, 1.0f}});
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayerToBack(partials);
    std::shared_ptr<Sound> sound = definition->createSound(1);
    Context context;
    constexpr int frames = 512;
    context.setSamplesPerCycle(frames);
    sound->prepareForOperation(context);
    const float multiple = 1000.3f / 440.0f;
    partials->partials = {{multiple, 1.0f}};
    sound->noteOn(NoteOn(0, 69, 1.0f, 1.0f), context);
    const double f = double(440.0f * multiple);

    // 26,460,000 samples. The loop renders whole cycles only, 51,679 of them, and leaves out the
    // last 352 samples.
    const long long total = 10LL * 60 * 44100;
    std::vector<float> out(frames);
    long long done = 0;
    double largest = 0.0;
    while (done + frames <= total) {
        sound->prepareForCycle(context);
        std::fill(out.begin(), out.end(), 0.0f);
        sound->synthesizeCycle(out.data(), out.data(), frames, context);
        done += frames;
        // done already includes this cycle, so the condition holds only when no further cycle
        // fits. Only this last cycle is compared, because an error that builds up shows most at
        // the end.
        if (done + frames > total) {
            for (int i = 0; i < frames; ++i) {
                // The first sample of this cycle has the number done - frames + 1.
                const double n = double(done - frames + i + 1);
                const double exact = std::cos(2.0 * std::numbers::pi * std::fmod(f * n / 44100.0, 1.0));
                largest = std::max(largest, std::fabs(double(out[size_t(i)]) - exact));
            }
        }
    }
    // The same limit as for the short notes: ten minutes must add no error beyond it.
    EXPECT_LT(20.0 * std::log10(largest), -94.5);
}

TEST_F(PartialRendererTest, AVoiceWhoseAmplitudeIsNotFiniteIsSilencedOnce)
{
    // A layer that drives a voice's amplitude beyond every bound: the output stays finite and the
    // voice is freed with one error trace, while a sound beside it plays on.
    for (float broken : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 3e38f}) {
        SCOPED_TRACE(broken);
        auto brokenDefinition = std::make_shared<SoundDefinition>();
        // The second partial is an ordinary one. It goes silent too, since the voice is freed as a
        // whole.
        brokenDefinition->addLayerToBack(TestLayers::makePartials({{1.0f, broken}, {2.0f, 0.5f}}));
        auto healthyDefinition = std::make_shared<SoundDefinition>();
        healthyDefinition->addLayerToBack(TestLayers::makePartials({{1.0f, 0.5f}}));
        std::shared_ptr<Sound> bad = brokenDefinition->createSound(1);
        std::shared_ptr<Sound> good = healthyDefinition->createSound(1);
        Context context;
        context.setSamplesPerCycle(64);
        // Both sounds are started with the same context, and later write into the same buffer.
        for (Sound* sound : {bad.get(), good.get()}) {
            sound->prepareForOperation(context);
            sound->noteOn(NoteOn(0, 69, 1.0f, 1.0f), context);
        }
        // Starts after the notes have been struck, so only traces from rendering are counted.
        KorvTest::TraceCapture traces;
        std::vector<float> out(64);
        float loudest = 0.0f;
        for (int c = 0; c < 10; ++c) {
            std::fill(out.begin(), out.end(), 0.0f);
            // The buffer is cleared once per cycle and not between the two sounds, with the broken
            // one going first.
            for (Sound* sound : {bad.get(), good.get()}) {
                sound->prepareForCycle(context);
                sound->synthesizeCycle(out.data(), out.data(), 64, context);
            }
            for (float v : out) {
                // Checked before the maximum is taken: a comparison with NaN is false, so std::max
                // would keep the old value and hide it.
                ASSERT_TRUE(std::isfinite(v));
                loudest = std::max(loudest, std::fabs(v));
            }
        }
        EXPECT_GT(loudest, 0.1f);
        EXPECT_TRUE(bad->activeVoices().empty());
        EXPECT_EQ(good->activeVoices().size(), 1u);
        // One error over ten cycles: once the voice is freed it is not rendered again and cannot
        // report a second time.
        EXPECT_EQ(traces.countAtLeast(Basalt::Trace::Error), 1) << traces.dump().constData();
    }
}

TEST_F(PartialRendererTest, APathTheCpuLacksIsRefused)
{
    for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512}) {
        SCOPED_TRACE(PartialRenderer::name(path));
        // Kept because a refused request must leave the path as it was.
        const Path before = PartialRenderer::cpuPath();
        const bool taken = PartialRenderer::setCpuPath(path);
        // The answer must agree with isSupported on any machine, so the test needs no knowledge of
        // the CPU it runs on.
        EXPECT_EQ(taken, PartialRenderer::isSupported(path));
        EXPECT_EQ(PartialRenderer::cpuPath(), taken ? path : before);
    }
    EXPECT_TRUE(PartialRenderer::isSupported(Path::Scalar));
}

/*
 * Replicates instruments from synthetic tones of known pitch and amplitude and compares the
 * resulting sound with those numbers. Typically audio and a Timeline whose notes lie over its
 * tones go to InstrumentReplicator, and the overtone records of layer 1 are then read through
 * dynamicsOf and recordOf. Refusals show as a null sound plus trace text, so a TraceCapture has to
 * exist before the build it watches. The StringRecordings cases use no Timeline: they write one
 * recording per level and leave finding the notes to the replicator. The thread pool and the
 * environment belong to the whole process, so the tests that change them set them back at their
 * end.
 */
#include "LayerTestSupport.h"

#include "src/NoteCutting.h"

#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/InstrumentReplicator.h>
#include <Timbrekit/OvertoneDynamics.h>

#include <Signalry/AudioFileOutputUtil.h>
#include <Toneforge/SoundDefinition.h>
#include <Voicebook/Instruments.h>

#include <Basalt/BGThread.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using Basalt::Trace;
using KorvTest::TraceCapture;
using LayerTest::harmonicTone;
using LayerTest::Timeline;
using Timbrekit::InstrumentReplicator;
using Timbrekit::OvertoneDynamics;
using Toneforge::NoteNumber;

namespace {

// Has to stay equal to the 44100 fixed inside harmonicTone, or the tones would no longer have the
// pitch of their keys.
constexpr int sampleRate = 44100;
// Index 0 is the fundamental, so at gain 1 overtone 0 of a record is expected near 0.4.
const std::vector<float> toneAmplitudes = {0.4f, 0.2f, 0.1f};

float keyFrequency(int key)
{
    // Equal temperament from key 69 at 440 Hz: key 57 is twelve semitones lower and gives 440 *
    // 2^-1 = 220 Hz.
    return 440.0f * std::pow(2.0f, float(key - 69) / 12.0f);
}

// Asks for as many overtones as toneAmplitudes holds; the other settings keep their defaults.
InstrumentReplicator::Settings threeOvertones()
{
    InstrumentReplicator::Settings settings;
    settings.overtoneCount = 3;
    return settings;
}

// Null both for a failed build and for a layer 1 of another type, so a build can be passed in
// directly and one assertion on the result covers both. The pointer shares ownership of the layer,
// which therefore outlives a temporary sound.
std::shared_ptr<OvertoneDynamics::Definition> dynamicsOf(const std::shared_ptr<Toneforge::SoundDefinition>& sound)
{
    return sound ? std::dynamic_pointer_cast<OvertoneDynamics::Definition>(sound->layer(1)) : nullptr;
}

// Gives a reference into the definition, not a copy, so the definition has to stay alive while the
// record is read.
const OvertoneDynamics::NoteAmplitudes& recordOf(const OvertoneDynamics::Definition& dynamics, int key, unsigned volume)
{
    return dynamics.amplitudesByPitch(NoteNumber(key)).amplitudesByVolume(volume);
}

// Seconds of a key's tone, then silence; at 60 quarters a minute a second is four sixteenths.
std::vector<float> oneSecondTones(const std::vector<int>& keys, const std::vector<float>& gains)
{
    std::vector<float> audio;
    for (size_t i = 0; i < keys.size(); ++i) {
        // A fresh copy for each key, so that one key's gain does not carry over to the next. There
        // must be at least as many gains as keys.
        std::vector<float> amplitudes = toneAmplitudes;
        for (float& amplitude : amplitudes)
            amplitude *= gains[i];
        // 22050 samples of tone and 22050 of silence: key i starts at sample 44100 * i, which is
        // sixteenth 4 * i of a Timeline. Hence the second note of the tests begins at 4 and lasts
        // 2.
        const std::vector<float> tone
            = harmonicTone(keyFrequency(keys[i]), amplitudes, sampleRate / 2, 0, sampleRate / 2);
        audio.insert(audio.end(), tone.begin(), tone.end());
    }
    return audio;
}

TEST(InstrumentReplicator, RecordedNotesBecomeATwoLayerSoundWithEveryGapFilled)
{
    Timeline timeline;
    // Of the eight levels, 0 to 7, a velocity of 6/7 lands on level 6; the 0.5 used in other tests
    // lands on level 3.
    timeline.addNote(57, 6.0f / 7.0f, 0, 2);
    timeline.addNote(69, 6.0f / 7.0f, 4, 2);
    InstrumentReplicator replicator;
    auto sound = replicator.createInstrumentFromAudio(oneSecondTones({57, 69}, {1.0f, 1.0f}), float(sampleRate),
        timeline.track, timeline.structure, threeOvertones());
    ASSERT_TRUE(sound);
    ASSERT_EQ(sound->layerDefinitionCount(), 2u);
    auto harmonics = std::dynamic_pointer_cast<Timbrekit::HarmonicOvertones::Definition>(sound->layer(0));
    ASSERT_TRUE(harmonics);
    ASSERT_EQ(harmonics->overtTones().size(), 3u);
    // The first layer stays neutral at 1, because the measured amplitudes are held by the dynamics
    // layer behind it.
    for (const auto& overtone : harmonics->overtTones())
        EXPECT_FLOAT_EQ(overtone.amplitude, 1.0f);
    auto dynamics = dynamicsOf(sound);
    ASSERT_TRUE(dynamics);
    // Only keys 57 and 69 at level 6 were played. The eleven keys between them and the other seven
    // levels have to be filled in, which makes 13 * 8 = 104 defined records.
    for (int key = 57; key <= 69; ++key) {
        for (unsigned volume = 0; volume < 8; ++volume)
            EXPECT_TRUE(recordOf(*dynamics, key, volume).isDefined()) << key << " " << volume;
    }
    // Filling stops at the outermost recorded keys: nothing is extrapolated below 57 or above 69.
    EXPECT_TRUE(recordOf(*dynamics, 56, 6).isEmpty());
    EXPECT_TRUE(recordOf(*dynamics, 70, 6).isEmpty());
    // The recorded level keeps the measured amplitude; the others are derived from it.
    const auto& recorded = recordOf(*dynamics, 69, 6);
    // The measured value gets a wide tolerance since it comes out of an analysis. Level 7 is
    // computed from level 6 by the factor 1.25, so there only rounding is allowed for.
    EXPECT_NEAR(recorded.amplitude(6, 0), 0.4f, 0.02f);
    EXPECT_NEAR(recordOf(*dynamics, 69, 7).amplitude(6, 0), 1.25f * recorded.amplitude(6, 0), 1e-5f);
}

TEST(InstrumentReplicator, ANoteMustEndInsideTheAudio)
{
    // The note lasts one second from the start: it ends at sample 44100, exclusive.
    struct Case
    {
        int samples;
        bool accepted;
    };
    // With 44100 samples the exclusive end equals the length and the note fits; with 44099 it
    // reaches one sample too far and is refused instead of being shortened.
    for (const Case c : {Case{sampleRate, true}, Case{sampleRate - 1, false}}) {
        Timeline timeline;
        timeline.addNote(69, 0.5f, 0, 4);
        TraceCapture traces;
        auto sound
            = InstrumentReplicator().createInstrumentFromAudio(harmonicTone(440.0f, toneAmplitudes, c.samples, 0, 0),
                float(sampleRate), timeline.track, timeline.structure, threeOvertones());
        EXPECT_EQ(bool(sound), c.accepted) << c.samples;
        // The trace must appear exactly when the note is refused, so an accepted note that still
        // logged the error would fail too.
        EXPECT_EQ(traces.contains(Trace::Error, "InstrumentReplicator::createInstrumentFromAudio # Note A4 is not "
                                                "inside the audio: samples 0 to 44100 of "
                                                    + QByteArray::number(c.samples)),
            !c.accepted);
    }
}

TEST(InstrumentReplicator, NotesOutsideTheTableOrTheAudioAreSkipped)
{
    Timeline timeline;
    timeline.addNote(128, 0.5f, 0, 2);
    timeline.addNote(-1, 0.5f, 0, 2);
    // Sixteenth 40 is at 10 s, while the audio lasts one second.
    timeline.addNote(69, 0.5f, 40, 2); // after the audio
    timeline.addNote(69, 0.5f, 0, 0); // no length
    timeline.addNote(60, 0.5f, 0, 2);
    TraceCapture traces;
    auto sound = InstrumentReplicator().createInstrumentFromAudio(
        oneSecondTones({60}, {1.0f}), float(sampleRate), timeline.track, timeline.structure, threeOvertones());
    ASSERT_TRUE(sound);
    EXPECT_TRUE(traces.contains(
        Trace::Error, "InstrumentReplicator::createInstrumentFromAudio # Note number 128 is outside 0 to 127"));
    EXPECT_TRUE(traces.contains(
        Trace::Error, "InstrumentReplicator::createInstrumentFromAudio # Note number -1 is outside 0 to 127"));
    // Key 69 is A4. The late note and the one without length are both reported with this text,
    // hence two.
    EXPECT_EQ(traces.count(Trace::Error, "Note A4 is not inside the audio"), 2);
    // Only the one good note was analysed, as job 0.
    EXPECT_TRUE(traces.contains(Trace::Debug, "InstrumentReplicator::createInstrumentFromAudio # Result 0: 1"));
    // Refused notes take no job number; otherwise the good note, added last, would not be result
    // 0.
    EXPECT_FALSE(traces.contains(Trace::Debug, "Result 1:"));
    auto dynamics = dynamicsOf(sound);
    EXPECT_TRUE(recordOf(*dynamics, 60, 0).isDefined());
    // Key 128 must not be clamped onto the last key of the table: level 3 of key 127, where its
    // velocity would put it, stays empty.
    EXPECT_TRUE(recordOf(*dynamics, 127, 3).isEmpty());
}

TEST(InstrumentReplicator, NothingToAnalyseGivesNoSound)
{
    struct Case
    {
        const char* name;
        std::vector<int> keys; // notes of the track, each with a tone too short to analyse
        int samples;
    };
    for (const Case& c : {Case{"no notes", {}, sampleRate}, Case{"too short", {69}, 1000}}) {
        Timeline timeline;
        // 0.05 sixteenths are 12.5 ms, about 551 samples. The note thus lies inside the 1000
        // samples of audio and gets past the range check, so that it is the analysis that fails.
        for (int key : c.keys)
            timeline.addNote(key, 0.5f, 0, 0.05f);
        TraceCapture traces;
        auto sound
            = InstrumentReplicator().createInstrumentFromAudio(harmonicTone(440.0f, toneAmplitudes, c.samples, 0, 0),
                float(sampleRate), timeline.track, timeline.structure, threeOvertones());
        EXPECT_FALSE(sound) << c.name;
        EXPECT_TRUE(traces.contains(
            Trace::Error, "InstrumentReplicator::createInstrumentFromAudio # Not one note could be replicated"))
            << c.name;
        // The failure of a single note is traced only if the track had one; the summary error
        // above comes in both cases.
        EXPECT_EQ(traces.contains(Trace::Error,
                      "nstrumentReplicator::createInstrumentFromAudio # Note replicator failed - note = 69, volume = 3"),
            !c.keys.empty())
            << c.name;
    }
}

TEST(InstrumentReplicator, TheLaterOfTwoNotesOfOneKeyAndLevelWins)
{
    Timeline timeline;
    timeline.addNote(69, 0.5f, 0, 2);
    timeline.addNote(69, 0.5f, 4, 2);
    // The gains make the fundamentals 0.2 and 0.6. The result must be 0.6; a mean of the two would
    // give 0.4 and the first note 0.2.
    auto sound = InstrumentReplicator().createInstrumentFromAudio(oneSecondTones({69, 69}, {0.5f, 1.5f}),
        float(sampleRate), timeline.track, timeline.structure, threeOvertones());
    auto dynamics = dynamicsOf(sound);
    ASSERT_TRUE(dynamics);
    EXPECT_NEAR(recordOf(*dynamics, 69, 3).amplitude(6, 0), 1.5f * 0.4f, 0.02f);
}

TEST(InstrumentReplicator, UnificationRunsOnlyForAPositiveRadius)
{
    // Two notes a semitone apart, one three times as loud: radius 1 brings both to the same mean.
    struct Case
    {
        int radius;
        float ratio; // loud over soft
    };
    // Radius 0 leaves the gains of 1 and 3 visible as an energy ratio of 3. Radius 1 reaches the
    // neighbouring key, and the ratio becomes 1.
    for (const Case c : {Case{0, 3.0f}, Case{1, 1.0f}}) {
        Timeline timeline;
        timeline.addNote(60, 0.5f, 0, 2);
        timeline.addNote(61, 0.5f, 4, 2);
        InstrumentReplicator::Settings settings = threeOvertones();
        settings.unifyRadius = c.radius;
        auto dynamics = dynamicsOf(InstrumentReplicator().createInstrumentFromAudio(oneSecondTones({60, 61}, {1.0f, 3.0f}),
            float(sampleRate), timeline.track, timeline.structure, settings));
        ASSERT_TRUE(dynamics);
        const float soft = recordOf(*dynamics, 60, 3).calculateTotalEnergy(0.5f);
        const float loud = recordOf(*dynamics, 61, 3).calculateTotalEnergy(0.5f);
        // The tolerance is five percent of the expected ratio: 0.15 around 3 and 0.05 around 1.
        EXPECT_NEAR(loud / soft, c.ratio, 0.05f * c.ratio) << c.radius;
        // The level passes run either way.
        EXPECT_TRUE(recordOf(*dynamics, 61, 7).isDefined());
    }
}

TEST(InstrumentReplicator, SettingsOutsideTheirRangeAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        int overtones;
        float energySeconds;
        bool accepted;
    };
    // Each refused row has just one bad value, so neither check can hide behind the other. NaN
    // needs its own row because it compares false with every bound, and infinity because it passes
    // a test for being positive.
    const Case cases[] = {{0, 0.5f, false}, {10001, 0.5f, false}, {-3, 0.5f, false}, {1, 0.0f, false},
        {1, -1.0f, false}, {1, nan, false}, {1, infinity, false}, {1, 0.5f, true}};
    for (const Case& c : cases) {
        Timeline timeline;
        timeline.addNote(69, 0.5f, 0, 2);
        InstrumentReplicator::Settings settings;
        settings.overtoneCount = c.overtones;
        settings.energySeconds = c.energySeconds;
        TraceCapture traces;
        auto sound = InstrumentReplicator().createInstrumentFromAudio(
            oneSecondTones({69}, {1.0f}), float(sampleRate), timeline.track, timeline.structure, settings);
        EXPECT_EQ(bool(sound), c.accepted) << c.overtones << " " << c.energySeconds;
        EXPECT_EQ(traces.contains(Trace::Error, "InstrumentReplicator::createInstrumentFromAudio # Invalid settings"),
            !c.accepted);
    }
}

TEST(InstrumentReplicator, SamplesThatAreNotNumbersAreReadAsSilence)
{
    std::vector<float> audio = oneSecondTones({69}, {1.0f});
    // The step is odd, so the index changes parity each time and both kinds occur: NaN at 0,
    // infinity at 97, NaN at 194.
    for (size_t i = 0; i < audio.size(); i += 97)
        audio[i] = i % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    Timeline timeline;
    timeline.addNote(69, 0.5f, 0, 2);
    auto dynamics = dynamicsOf(InstrumentReplicator().createInstrumentFromAudio(
        audio, float(sampleRate), timeline.track, timeline.structure, threeOvertones()));
    ASSERT_TRUE(dynamics);
    const auto& record = recordOf(*dynamics, 69, 3);
    // A single NaN that reached a sum would turn the whole sum into NaN, so every keypoint is
    // looked at.
    for (unsigned k = 0; k < record.keypointCount(); ++k)
        EXPECT_TRUE(std::isfinite(record.amplitude(k, 0))) << k;
    // About one sample in a hundred was silenced, which costs the amplitude about one percent and
    // stays within the tolerance.
    EXPECT_NEAR(record.amplitude(6, 0), 0.4f, 0.02f);
}

TEST(InstrumentReplicator, JobsCannotHangOnAPoolWithoutThreadsOrFromAPoolThread)
{
    // The pool is shared by the process, so its thread count is remembered and put back at the
    // end.
    auto pool = Basalt::BGThread::instance();
    const int threads = pool->threadCount();
    const std::vector<float> audio = oneSecondTones({60, 64}, {1.0f, 1.0f});
    // Two notes, so that there is more than one job to hand out.
    auto build = [&audio] {
        Timeline timeline;
        timeline.addNote(60, 0.5f, 0, 2);
        timeline.addNote(64, 0.5f, 4, 2);
        return InstrumentReplicator().createInstrumentFromAudio(
            audio, float(sampleRate), timeline.track, timeline.structure, threeOvertones());
    };

    // With no thread at all a queued job would never start; the build can only return if the
    // calling thread does the work itself.
    pool->pool()->setMaxThreadCount(0);
    EXPECT_TRUE(build());

    // One pool thread, taken by the build itself: its jobs must not queue behind it.
    pool->run(1);
    std::atomic<bool> built {false};
    QSemaphore done;
    // The result is stored before the semaphore is released, so it is there once the wait below
    // succeeds.
    pool->post([&] {
        built = bool(build());
        done.release();
    });
    // Waits at most 60 seconds, so a build stuck behind its own jobs shows up as a failure and not
    // as a test run that never ends.
    ASSERT_TRUE(done.tryAcquire(1, 60000));
    EXPECT_TRUE(built);
    pool->run(threads);
}

TEST(InstrumentReplicator, AFileIsReadAtItsOwnRateWithItsNonNumbersSilenced)
{
    // At 22050 Hz the note of one second holds 22050 samples; a float file keeps NaN.
    QTemporaryDir directory;
    const QString name = directory.filePath("take.wav");
    std::vector<float> audio = oneSecondTones({69}, {1.0f});
    std::vector<float> halfRate;
    // Taking every second sample keeps the pitch at 22050 Hz. The highest overtone, 1320 Hz, is
    // far below half that rate, so nothing folds back.
    for (size_t i = 0; i < audio.size(); i += 2)
        halfRate.push_back(audio[i]);
    // Index 3001 lies within the tone, which fills the first 11025 samples.
    halfRate[3001] = std::numeric_limits<float>::quiet_NaN();
    {
        // The block ends the writer's life before the file is read.
        Signalry::AudioFileOutputUtil file(name, 1, sampleRate / 2);
        ASSERT_TRUE(file.handle());
        ASSERT_TRUE(file.handle()->writeFrames(halfRate.data(), int(halfRate.size())));
    }
    Timeline timeline;
    // One second is 22050 samples at the file's own rate. Were 44100 Hz assumed, the note would
    // reach past the end and be refused.
    timeline.addNote(69, 0.5f, 0, 4);
    InstrumentReplicator::Settings settings = threeOvertones();
    settings.decayExtrapolation = true;
    auto dynamics = dynamicsOf(
        InstrumentReplicator().createInstrumentFromAudioFile(name, timeline.track, timeline.structure, settings));
    ASSERT_TRUE(dynamics);
    const auto& record = recordOf(*dynamics, 69, 3);
    // Four keypoints continue the decay, and no keypoint lies past the audio's one second.
    ASSERT_GT(record.keypointCount(), 4u);
    EXPECT_FLOAT_EQ(record.keypointDurations().back(), 4.0f);
    // The assertion above on more than four keypoints keeps this index positive.
    EXPECT_LT(record.cumulativeSecondsToKeyPoint(int(record.keypointCount()) - 4), 1.0f);
    for (unsigned k = 0; k < record.keypointCount(); ++k)
        EXPECT_TRUE(std::isfinite(record.amplitude(k, 0))) << k;
    EXPECT_NEAR(record.amplitude(3, 0), 0.4f, 0.02f);
}

TEST(InstrumentReplicator, AnUnreadableFileGivesNoSound)
{
    Timeline timeline;
    // The note itself is a usable one, so the path is the only reason for the refusal.
    timeline.addNote(69, 0.5f, 0, 2);
    TraceCapture traces;
    EXPECT_FALSE(InstrumentReplicator().createInstrumentFromAudioFile(
        "/nonexistent/take.wav", timeline.track, timeline.structure, threeOvertones()));
    EXPECT_TRUE(traces.contains(
        Trace::Error, "InstrumentReplicator::createInstrumentFromAudio # Could not open \"/nonexistent/take.wav\""));
}

TEST(InstrumentReplicator, CuttingANoteHoldsItToTheRecording)
{
    // Twenty samples a second make the margins 10 samples, the fade-in 2 and the fade-out 4 samples.
    std::vector<float> samples(20);
    // Sample i has the value i + 1, so a value in the buffer tells where it came from and none can
    // be mistaken for silence.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i + 1);
    // Eight zeros are the margin of ten less the two samples of the fade-in.
    const std::vector<float> none(8, 0.0f);
    // Takes its first argument by value, so none stays unchanged for the next row.
    auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char* name;
        double start;
        double duration;
        bool cut;
        std::vector<float> expected;
    };
    // Times fall on half samples and are rounded down, so a small error in the product cannot
    // change the index. "inside" starts at 6.5, sample 6, and lasts 4.5, four samples: values 7 to
    // 10. Before them 5 and 6 fade in by 0 and 0.5 to 0 and 3; after them 11 to 14 fade out by 1,
    // 0.75, 0.5 and 0.25 to 11, 9, 6.5 and 3.5. With both margins that is 10 + 4 + 10 = 24
    // samples. A note running past the end is shortened, and fades outside the recording are
    // silent.
    const Case cases[] = {
        {"inside", 0.325, 0.225, true, join(none, {0, 3, 7, 8, 9, 10, 11, 9, 6.5f, 3.5f, 0, 0, 0, 0, 0, 0})},
        {"ending at the last sample", 0.825, 0.225, true, join(none, {0, 8, 17, 18, 19, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"ending one past it", 0.825, 0.275, true, join(none, {0, 8, 17, 18, 19, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"at the very start", 0.0, 0.125, true, join(none, {0, 0, 1, 2, 3, 3, 2.5f, 1.5f, 0, 0, 0, 0, 0, 0})},
        {"starting at the last sample", 0.975, 0.525, true, join(none, {0, 9.5f, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"starting at the end", 1.0, 0.1, false, {}},
        {"starting before the recording", -0.1, 0.5, false, {}},
        {"not a time", std::nan(""), 0.5, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> buffer;
        EXPECT_EQ(Timbrekit::cutNoteWithFades(samples, 20, c.start, c.duration, buffer), c.cut) << c.name;
        if (c.cut) {
            // Exact comparison works because halves and quarters of small integers have no
            // rounding error in a float; the length is compared as well.
            EXPECT_EQ(buffer, c.expected) << c.name;
        }
    }
}

TEST(InstrumentReplicator, TheSamplesDirectoryFollowsHomeWhenNotGiven)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray given = qgetenv("INSTRUMENT_SAMPLES");
    // The directory is looked up once and then kept, so this has to be the first call in the
    // process for the new HOME to count.
    qputenv("HOME", "/home/x");
    qunsetenv("INSTRUMENT_SAMPLES");
    TraceCapture traces;
    EXPECT_EQ(InstrumentReplicator::instrumentSourceSamplesDirname(), QString("/home/x/instrument-samples/"));
    // Asked again it neither looks nor traces anew.
    qputenv("HOME", "/home/y");
    EXPECT_EQ(InstrumentReplicator::instrumentSourceSamplesDirname(), QString("/home/x/instrument-samples/"));
    EXPECT_EQ(traces.count(Trace::Error, "InstrumentReplicator::instrumentSourceSamplesDirname # Could not locate "
                                         "directory, best guess was /home/x/instrument-samples/"),
        1);
    qputenv("HOME", home);
    // A null value means the variable was not set before, and then it stays unset; an empty but
    // set one is restored.
    if (!given.isNull())
        qputenv("INSTRUMENT_SAMPLES", given);
}

// Recordings of the levels: for each file its rate and the keys played, half a second each with
// half a second of silence after.
class StringRecordings : public ::testing::Test
{
protected:
    // The rate only sets the leading quarter second of silence and the rate stated in the file;
    // the tones are always computed for 44100 Hz. A failed assertion leaves this helper, not the
    // test that called it.
    void write(const char* level, int rate, const std::vector<int>& keys, bool endWithNote = false)
    {
        std::vector<float> audio(size_t(rate / 4), 0.0f);
        for (size_t i = 0; i < keys.size(); ++i) {
            // Can leave out the silence after the last key, so that the recording ends with the
            // note still sounding.
            const bool last = endWithNote && i + 1 == keys.size();
            const std::vector<float> tone
                = harmonicTone(keyFrequency(keys[i]), toneAmplitudes, sampleRate / 2, 0, last ? 0 : sampleRate / 2);
            audio.insert(audio.end(), tone.begin(), tone.end());
        }
        Signalry::AudioFileOutputUtil file(pattern().arg(level), 1, rate);
        ASSERT_TRUE(file.handle());
        ASSERT_TRUE(file.handle()->writeFrames(audio.data(), int(audio.size())));
    }
    // The placeholder stands for the name of the level, such as "mf"; write fills it in for each
    // file and the replicator for each level it looks for.
    QString pattern() const { return directory.filePath("take-%1.wav"); }
    std::shared_ptr<Toneforge::SoundDefinition> build()
    {
        InstrumentReplicator::StringSettings settings;
        settings.overtoneCount = 3;
        settings.instrumentId = Voicebook::Instruments::pianoId();
        return InstrumentReplicator().createStringInstrumentFromAudioFiles(pattern(), settings);
    }

    // Each test has its own fixture and so its own directory: a level written by one test is not
    // found by another.
    QTemporaryDir directory;
};

TEST_F(StringRecordings, OneLevelRecordedGivesEveryLevelOfItsKeys)
{
    // The level "mf" in the file name becomes volume 4. The last note has no silence after it and
    // must still be collected.
    write("mf", sampleRate, {57, 64, 69}, true);
    TraceCapture traces;
    auto dynamics = dynamicsOf(build());
    ASSERT_TRUE(dynamics) << traces.dump().constData();
    for (int key : {57, 64, 69}) {
        EXPECT_EQ(recordOf(*dynamics, key, 4).volume(), 4);
        for (unsigned volume = 0; volume < 8; ++volume)
            EXPECT_TRUE(recordOf(*dynamics, key, volume).isDefined()) << key << " " << volume;
        EXPECT_TRUE(traces.contains(Trace::Debug, "Added noteNumber = " + QByteArray::number(key) + ", volume = 4"));
    }
    // Level 0 is four levels below the recorded one, at a factor of 0.8 each: 0.8^4 = 0.4096.
    EXPECT_NEAR(recordOf(*dynamics, 69, 0).amplitude(5, 0), 0.4096f * recordOf(*dynamics, 69, 4).amplitude(5, 0), 1e-5f);
    EXPECT_TRUE(recordOf(*dynamics, 70, 4).isEmpty());
    EXPECT_TRUE(traces.contains(Trace::Debug, "Skipping unreadable"));
    EXPECT_TRUE(traces.contains(Trace::Debug, "Collected 3 notes"));
    EXPECT_TRUE(traces.contains(Trace::Debug, "s, 3 samples"));
}

TEST_F(StringRecordings, AnotherSampleRateStopsTheBuild)
{
    write("p", sampleRate, {69});
    // Both files are good on their own; the second is refused because its rate differs from that
    // of the first one read.
    write("mf", 48000, {69});
    TraceCapture traces;
    EXPECT_FALSE(build());
    EXPECT_TRUE(traces.contains(Trace::Error, "InstrumentReplicator::createStringInstrumentFromAudioFiles # Invalid "
                                              "sample rate change 44100 -> 48000"));
}

TEST_F(StringRecordings, NoRecordingOrNoInstrumentGivesNoSound)
{
    TraceCapture traces;
    EXPECT_FALSE(build());
    // One skip for each of the eight levels. A missing level is only a debug trace, as a set of
    // recordings may be incomplete.
    EXPECT_EQ(traces.count(Trace::Debug, "Skipping unreadable"), 8);
    EXPECT_TRUE(traces.contains(Trace::Debug, "Collected 0 notes"));

    // Now there is a recording, so the unset instrumentId is what stops the second build.
    write("mf", sampleRate, {69});
    InstrumentReplicator::StringSettings settings;
    EXPECT_FALSE(InstrumentReplicator().createStringInstrumentFromAudioFiles(pattern(), settings));
    EXPECT_TRUE(traces.contains(
        Trace::Error, "InstrumentReplicator::createStringInstrumentFromAudioFiles # Missing instrumentId"));
}

TEST_F(StringRecordings, ASilentRecordingFailsItsAnalysis)
{
    {
        Signalry::AudioFileOutputUtil file(pattern().arg("f"), 1, sampleRate);
        // One second of zeros: the file can be read but holds no note. Unlike a missing level this
        // is an error, and it ends the build.
        const std::vector<float> silence(sampleRate, 0.0f);
        ASSERT_TRUE(file.handle()->writeFrames(silence.data(), int(silence.size())));
    }
    TraceCapture traces;
    EXPECT_FALSE(build());
    EXPECT_TRUE(traces.contains(Trace::Error, "InstrumentReplicator::createStringInstrumentFromAudioFiles # Analysis "
                                              "failed for " + pattern().arg("f").toLocal8Bit()));
}

} // namespace

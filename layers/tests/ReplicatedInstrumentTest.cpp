// The replicator on real renderings: the first example instrument (fourteen sine overtones of known
// amplitudes under an envelope) plays four notes at two levels; the analysed records, the filled
// table and the replicated sound are held against what the instrument is known to play.

#include "LayerTestSupport.h"

#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/InstrumentReplicator.h>
#include <Timbrekit/OvertoneDynamics.h>
#include <Timbrekit/SynthesisExamples.h>

#include <Signalry/AnalysisWindow.h>
#include <Signalry/AudioFileOutputUtil.h>
#include <Signalry/FFT.h>
#include <Signalry/Spectrogram.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Voicebook/Instruments.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::InstrumentReplicator;
using Timbrekit::OvertoneDynamics;
using NoteAmplitudes = OvertoneDynamics::NoteAmplitudes;
using NoteReplicator = InstrumentReplicator::NoteReplicator;
using Toneforge::NoteNumber;

namespace {

constexpr int sampleRate = 44100;
constexpr int overtoneCount = 14;
constexpr int keys[] = {33, 45, 57, 81}; // FFT sizes 8192, 4096, 2048, 2048
constexpr int recordedLevels[] = {2, 6};
// Notes start 1.5 s apart (six sixteenths at 60 quarters a minute) and last that long.
constexpr int noteFrames = 66150;
constexpr float noteSixteenths = 6.0f;
constexpr int marginFrames = sampleRate / 2;
// The envelope rises until its attack ends.
constexpr double attackSeconds = 0.06;
// A held note holds its level until its note-off: each note is released where the example's envelope
// reaches its release point (60 + 50 + 900 ms, on a 32-sample cycle), so its 100 ms release ends
// long before the next note.
constexpr int noteOffFrames = 44544;

float velocityOf(int level)
{
    return Toneforge::volumeToVelocity(Toneforge::Volume(level));
}

float decibels(double value)
{
    return float(20.0 * std::log10(value));
}

// The first example's overtone amplitudes, as its definition holds them.
std::vector<float> sourceAmplitudes()
{
    const auto sound = Timbrekit::SynthesisExamples::createInstrument1(Toneforge::Context());
    const auto harmonics
        = std::dynamic_pointer_cast<Timbrekit::HarmonicOvertones::Definition>(sound->definition()->layer(0));
    std::vector<float> amplitudes;
    for (const auto& overtone : harmonics->overtTones())
        amplitudes.push_back(overtone.amplitude);
    return amplitudes;
}

// The amplitude of the source's first overtone at every sample of a note, as its voice sets it.
std::vector<float> sourceEnvelope(int key, float velocity)
{
    const auto sound = Timbrekit::SynthesisExamples::createInstrument1(Toneforge::Context());
    std::vector<std::shared_ptr<Toneforge::Layer>> layers;
    for (const auto& definition : sound->definition()->layerDefinitions())
        layers.push_back(definition->createLayer());
    LayerTest::PlayedVoice voice(layers, 32);
    voice.noteOn(key, velocity);
    std::vector<float> envelope;
    while (envelope.size() < size_t(noteFrames)) {
        if (envelope.size() == size_t(noteOffFrames))
            voice.noteOff();
        voice.cycle();
        envelope.insert(envelope.end(), 32, voice.voice.isActive() ? voice.amplitude(0) : 0.0f);
    }
    envelope.resize(size_t(noteFrames));
    return envelope;
}

// The keys at one level through the example synthesizer, one note every 1.5 s.
std::vector<float> renderSource(int level)
{
    auto synthesizer = Timbrekit::SynthesisExamples::createSynthesizer1();
    synthesizer->prepareForOperation();
    std::vector<float> audio;
    float buffer[32];
    float* channels[] = {buffer};
    for (int key : keys) {
        synthesizer->control(std::make_shared<Toneforge::NoteOn>(0, key, velocityOf(level), 1.0f));
        const size_t start = audio.size();
        const size_t end = audio.size() + noteFrames;
        while (audio.size() < end) {
            if (audio.size() == start + size_t(noteOffFrames))
                synthesizer->control(std::make_shared<Toneforge::NoteOff>(0, key, 0.0f));
            const int cycle = int(std::min<size_t>(32, end - audio.size()));
            std::fill(std::begin(buffer), std::end(buffer), 0.0f);
            synthesizer->prepareForCycle(cycle);
            synthesizer->calculateCycle(channels);
            audio.insert(audio.end(), buffer, buffer + cycle);
        }
    }
    return audio;
}

// One note of a sound definition, played alone.
std::vector<float> renderNote(Toneforge::SoundDefinition& definition, int key, float velocity)
{
    Toneforge::Context context;
    auto sound = definition.createSound(4);
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, key, velocity, 1.0f), context);
    std::vector<float> audio(size_t(noteFrames), 0.0f);
    for (size_t at = 0; at < audio.size(); at += 32) {
        const int cycle = int(std::min<size_t>(32, audio.size() - at));
        context.setSamplesPerCycle(cycle);
        sound->prepareForCycle(context);
        sound->synthesizeCycle(audio.data() + at, audio.data() + at, cycle, context);
    }
    return audio;
}

// The levels of the key's overtones in a window of 8192 samples from the sample on, relative to the
// first, in dB.
std::vector<float> overtoneLevels(const std::vector<float>& audio, size_t from, int key)
{
    constexpr int size = 8192;
    std::vector<float> frame(audio.begin() + std::ptrdiff_t(from), audio.begin() + std::ptrdiff_t(from + size));
    Signalry::AnalysisWindow window;
    window.resize(size);
    window.setWindowFunction(Signalry::AnalysisWindow::Hann);
    Signalry::FFT fft;
    Signalry::Spectrogram spectrum;
    EXPECT_TRUE(fft.prepare(size, false));
    EXPECT_TRUE(spectrum.calculate(frame, size, fft, window, true));
    const float f0 = Toneforge::NoteOn::keyToFrequencyI(key, 440.0f);
    std::vector<float> levels;
    for (int j = 0; j < overtoneCount; ++j) {
        const float bin = spectrum.frequencyToBin(f0 * float(j + 1), float(sampleRate));
        levels.push_back(spectrum.peakEnergyNear(spectrum.findLocalMaximum(bin, 0, 2), 0, 2));
    }
    for (int j = overtoneCount - 1; j >= 0; --j)
        levels[size_t(j)] = decibels(levels[size_t(j)] / levels[0]);
    return levels;
}

// The value of a record at seconds after its start lies between its keypoints around it.
std::pair<float, float> bracket(const NoteAmplitudes& record, float seconds, unsigned overtone)
{
    unsigned before = 0;
    while (before + 1 < record.keypointCount() && record.cumulativeSecondsToKeyPoint(int(before + 1)) <= seconds)
        ++before;
    const unsigned after = std::min<unsigned>(before + 1, unsigned(record.keypointCount() - 1));
    const float a = record.amplitude(before, overtone);
    const float b = record.amplitude(after, overtone);
    return {std::min(a, b), std::max(a, b)};
}

bool within(float value, float low, float high)
{
    const float slack = 1e-5f * std::max(std::fabs(low), std::fabs(high)) + 1e-12f;
    return std::isfinite(value) && value >= low - slack && value <= high + slack;
}

class ReplicatedInstrument : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_audio[0] = renderSource(recordedLevels[0]);
        s_audio[1] = renderSource(recordedLevels[1]);
        LayerTest::Timeline timeline(100);
        for (int level = 0; level < 2; ++level) {
            for (int i = 0; i < 4; ++i)
                timeline.addNote(
                    keys[i], velocityOf(recordedLevels[level]), noteSixteenths * (4 * level + i), noteSixteenths);
        }
        std::vector<float> audio = s_audio[0];
        audio.insert(audio.end(), s_audio[1].begin(), s_audio[1].end());
        InstrumentReplicator::Settings settings;
        settings.overtoneCount = overtoneCount;
        s_sound = InstrumentReplicator().createInstrumentFromAudio(
            audio, float(sampleRate), timeline.track, timeline.structure, settings);
    }
    static void TearDownTestSuite()
    {
        s_sound.reset();
        s_audio[0].clear();
        s_audio[1].clear();
    }

    static const std::shared_ptr<Toneforge::SoundDefinition>& sound() { return s_sound; }
    static const OvertoneDynamics::Definition& dynamics()
    {
        return *std::dynamic_pointer_cast<OvertoneDynamics::Definition>(sound()->layer(1));
    }
    static const NoteAmplitudes& record(int key, int level)
    {
        return dynamics().amplitudesByPitch(NoteNumber(key)).amplitudesByVolume(unsigned(level));
    }

    // The renderings of the two levels, and the sound replicated from both one after the other.
    static inline std::vector<float> s_audio[2];
    static inline std::shared_ptr<Toneforge::SoundDefinition> s_sound;
};

TEST_F(ReplicatedInstrument, RecordsHoldTheSourcesOvertoneRatiosAndEnvelope)
{
    ASSERT_TRUE(sound());
    const std::vector<float> source = sourceAmplitudes();
    ASSERT_EQ(source.size(), size_t(overtoneCount));
    float worstRatio = 0.0f;
    float worstEnvelope = 0.0f;
    for (int key : keys) {
        const NoteReplicator::Geometry shape = NoteReplicator::geometry(NoteNumber(key), float(sampleRate));
        const float f0 = Toneforge::NoteOn::keyToFrequencyI(key, 440.0f);
        for (int level : recordedLevels) {
            SCOPED_TRACE(testing::Message() << "key " << key << " level " << level);
            const NoteAmplitudes& measured = record(key, level);
            ASSERT_EQ(measured.overtoneCount(), size_t(overtoneCount));
            const std::vector<float> envelope = sourceEnvelope(key, velocityOf(level));
            const int peakKeypoint = measured.overtoneMaximumAmplitudeKeypoint(0);
            ASSERT_GE(peakKeypoint, 0);
            const float peak = measured.amplitude(unsigned(peakKeypoint), 0);
            int frame = (marginFrames - shape.fftSize / 2) / shape.hop;
            int checked = 0;
            for (unsigned k = 0; k < measured.keypointCount(); ++k) {
                // The frame of keypoint k lies as many hops after the one before as its own step.
                if (k > 0)
                    frame += int(std::lround(measured.keypointDurations()[k] * sampleRate / shape.hop));
                const double start = double(frame * shape.hop - marginFrames) / sampleRate;
                const double centre = start + double(shape.fftSize / 2) / sampleRate;
                const float first = measured.amplitude(k, 0);
                if (int(k) > peakKeypoint && first < peak * std::pow(10.0f, -30.0f / 20.0f))
                    break;
                // Frames that reach into the attack average its steep rise.
                if (start < attackSeconds)
                    continue;
                ++checked;
                for (int j = 1; j < overtoneCount; ++j) {
                    if (f0 * float(j + 1) >= 0.85f * sampleRate / 2)
                        break;
                    const float error = decibels(measured.amplitude(k, unsigned(j)) / first)
                        - decibels(source[size_t(j)] / source[0]);
                    worstRatio = std::max(worstRatio, std::fabs(error));
                    EXPECT_LE(std::fabs(error), 1.0f) << "keypoint " << k << " overtone " << j;
                }
                // At the time the frame was measured: the record's durations are the steps in effect
                // when each keypoint was taken, which run short of the frames' spacing once the
                // keypoints thin out.
                const float error = decibels(first)
                    - decibels(envelope[std::min(size_t(std::lround(centre * sampleRate)), envelope.size() - 1)]);
                worstEnvelope = std::max(worstEnvelope, std::fabs(error));
                EXPECT_LE(std::fabs(error), 1.5f) << "keypoint " << k << " at " << centre << " s";
            }
            EXPECT_GE(checked, 5);
        }
    }
    std::printf("largest overtone ratio error %.3f dB, largest envelope error %.3f dB\n", double(worstRatio),
        double(worstEnvelope));
}

TEST_F(ReplicatedInstrument, FilledNotesAndLevelsLieBetweenTheirNeighbours)
{
    ASSERT_TRUE(sound());
    // Between recorded notes, across window sizes: each filled note has its lower neighbour's
    // keypoints, and each value lies between that neighbour's and the upper one's around its time.
    for (int pair = 0; pair < 3; ++pair) {
        const int low = keys[pair];
        const int high = keys[pair + 1];
        for (int level : recordedLevels) {
            const NoteAmplitudes& below = record(low, level);
            const NoteAmplitudes& above = record(high, level);
            for (int key = low + 1; key < high; ++key) {
                const NoteAmplitudes& filled = record(key, level);
                ASSERT_EQ(filled.keypointCount(), below.keypointCount()) << key;
                for (unsigned k = 0; k < filled.keypointCount(); ++k) {
                    const float seconds = filled.cumulativeSecondsToKeyPoint(int(k));
                    for (unsigned j = 0; j < unsigned(overtoneCount); ++j) {
                        const auto [lowest, highest] = bracket(above, seconds, j);
                        const float a = below.amplitude(k, j);
                        ASSERT_TRUE(within(filled.amplitude(k, j), std::min(a, lowest), std::max(a, highest)))
                            << key << " level " << level << " keypoint " << k << " overtone " << j;
                    }
                }
            }
        }
    }
    // Between recorded levels: 1 between 0 and 2, 3 to 5 between 2 and 6; 0 and 7 scaled outwards.
    for (int key = keys[0]; key <= keys[3]; ++key) {
        for (unsigned k = 0; k < record(key, 2).keypointCount(); ++k) {
            for (unsigned j = 0; j < unsigned(overtoneCount); ++j) {
                auto at = [&](int level) { return record(key, level).amplitude(k, j); };
                ASSERT_TRUE(within(at(1), std::min(at(0), at(2)), std::max(at(0), at(2)))) << key;
                for (int level : {3, 4, 5})
                    ASSERT_TRUE(within(at(level), std::min(at(2), at(6)), std::max(at(2), at(6)))) << key;
                ASSERT_TRUE(within(at(0), 0.0f, at(2))) << key;
                ASSERT_TRUE(within(at(7), at(6), 1.25f * at(6))) << key;
            }
        }
    }
    EXPECT_TRUE(record(keys[0] - 1, 2).isEmpty());
    EXPECT_TRUE(record(keys[3] + 1, 6).isEmpty());
}

TEST_F(ReplicatedInstrument, TheReplicatedSoundPlaysTheSourcesOvertoneLevels)
{
    ASSERT_TRUE(sound());
    float worst = 0.0f;
    for (int i = 0; i < 4; ++i) {
        for (int level = 0; level < 2; ++level) {
            const int key = keys[i];
            const std::vector<float> source(s_audio[level].begin() + std::ptrdiff_t(i * noteFrames),
                s_audio[level].begin() + std::ptrdiff_t((i + 1) * noteFrames));
            const std::vector<float> replica = renderNote(*sound(), key, velocityOf(recordedLevels[level]));
            // In the envelope's slow segment, early and late.
            for (size_t from : {size_t(0.2 * sampleRate), size_t(0.6 * sampleRate)}) {
                const std::vector<float> expected = overtoneLevels(source, from, key);
                const std::vector<float> played = overtoneLevels(replica, from, key);
                for (int j = 1; j < overtoneCount; ++j) {
                    const float error = played[size_t(j)] - expected[size_t(j)];
                    worst = std::max(worst, std::fabs(error));
                    EXPECT_LE(std::fabs(error), 2.0f) << "key " << key << " level " << recordedLevels[level] << " from "
                                                      << from << " overtone " << j;
                }
            }
        }
    }
    std::printf("largest rendered overtone level error %.3f dB\n", double(worst));
}

TEST_F(ReplicatedInstrument, RenderingsReadBackAsLevelFilesGiveThoseLevels)
{
    QTemporaryDir directory;
    const QString pattern = directory.filePath("example-%1.wav");
    for (int level = 0; level < 2; ++level) {
        Signalry::AudioFileOutputUtil file(pattern.arg(level == 0 ? "mf" : "ff"), 1, sampleRate);
        ASSERT_TRUE(file.handle());
        ASSERT_TRUE(file.handle()->writeFrames(s_audio[level].data(), int(s_audio[level].size())));
    }
    InstrumentReplicator::StringSettings settings;
    settings.overtoneCount = overtoneCount;
    settings.instrumentId = Voicebook::Instruments::pianoId();
    TraceCapture traces;
    const auto read = InstrumentReplicator().createStringInstrumentFromAudioFiles(pattern, settings);
    ASSERT_TRUE(read) << traces.dump().constData();
    const auto& table = *std::dynamic_pointer_cast<OvertoneDynamics::Definition>(read->layer(1));
    EXPECT_EQ(traces.count(Trace::Debug, "Added noteNumber = "), 8) << traces.dump().constData();
    for (int key : keys) {
        for (int level : {4, 6}) {
            EXPECT_TRUE(traces.contains(Trace::Debug, "Added noteNumber = " + QByteArray::number(key)
                                                          + ", volume = " + QByteArray::number(level)))
                << key;
        }
        for (unsigned level = 0; level < 8; ++level) {
            const NoteAmplitudes& levelRecord = table.amplitudesByPitch(NoteNumber(key)).amplitudesByVolume(level);
            EXPECT_TRUE(levelRecord.isDefined()) << key << " " << level;
            EXPECT_EQ(levelRecord.volume(), int(level));
        }
    }
}

} // namespace

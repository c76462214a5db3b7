/*
 * Feeds synthetic tones, noise, silence and non-finite samples to pitch detectors and checks the
 * estimates that come out. Most tests count estimates in a listener and read the counts as soon as
 * process returns, so they rely on listeners being called within that call. Those listeners
 * capture locals by reference and are removed while the locals still exist. Other tests cover
 * listener registration, including removal while another thread runs process, and the filling of a
 * peak history from an FFT history.
 */
#include <HearkenTest/SyntheticTone.h>

#include <Hearken/PitchDetector.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace Hearken;
using HearkenTest::centsBetween;
using HearkenTest::SyntheticTone;

namespace {

constexpr float sampleRate = 44100.0f;

// One input with the search range of the detector that hears it; lowHz and highHz go to the
// constructor, so each case needs its own detector.
struct ToneCase
{
    const char* name;
    float lowHz;
    float highHz;
    SyntheticTone tone;
};

// withinTenCents and octaveErrors are counted among voiced frames only, so they are to be compared
// with voiced and not with frames.
struct Tally
{
    int frames = 0;
    int voiced = 0;
    int withinTenCents = 0;
    int octaveErrors = 0;
};

// Plays the audio through an already prepared detector and compares each voiced estimate with the
// pitch the tone really had at that moment.
Tally listen(PitchDetector& detector, const SyntheticTone& tone, const std::vector<float>& audio)
{
    Tally tally;
    const double halfFrame = 0.5 * detector.frameLength() / sampleRate;
    const int64_t id = detector.addPitchListener([&](const PitchEstimate& e) {
        // Skip the frames that still hold the silence before the tone.
        if (e.seconds < 2.0 * halfFrame)
            return;
        ++tally.frames;
        if (!e.isVoiced())
            return;
        ++tally.voiced;
        // The estimate's time less half a frame is the middle of the frame. With vibrato the true
        // pitch moves, so comparing with the pitch at the frame's end would add an error that is
        // not the detector's.
        const double cents = centsBetween(e.frequency, tone.frequencyAt(e.seconds - halfFrame));
        tally.withinTenCents += std::fabs(cents) <= 10.0 ? 1 : 0;
        // An octave is 1200 cents, so a limit of 600 catches a jump either way while leaving
        // ordinary mistuning to the ten-cent count.
        tally.octaveErrors += std::fabs(cents) > 600.0 ? 1 : 0;
    });
    EXPECT_GT(id, 0);
    // The last block may be shorter than 256 samples, so the tail of the audio is heard too.
    for (size_t i = 0; i < audio.size(); i += 256)
        detector.process(audio.data() + i, int(std::min<size_t>(256, audio.size() - i)));
    // The listener refers to tally and halfFrame on this stack frame, so it must be gone before
    // the function returns.
    detector.removePitchListener(id);
    return tally;
}

// The first entry of harmonics is the fundamental's amplitude. Fields not set here, vibrato among
// them, keep the defaults of SyntheticTone.
SyntheticTone tone(float frequency, std::vector<float> harmonics, float noise, float decay = 0.0f)
{
    SyntheticTone t;
    t.frequency = frequency;
    t.harmonics = std::move(harmonics);
    t.noiseLevel = noise;
    t.decaySeconds = decay;
    return t;
}

} // namespace

TEST(PitchDetectorTest, FollowsTonesAcrossTheInstrumentsRanges)
{
    // Cello C2 with its fundamental 12 dB under the second overtone; a plucked guitar E2; a bowed
    // violin G3; a flute near a sine from C6 to C7. Vibrato on all, noise 30 dB or more under.
    const ToneCase cases[] = {
        {"cello C2", 65.4f, 880.0f, tone(65.41f, {0.25f, 1.0f, 0.8f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}, 0.01f)},
        {"guitar E2", 82.4f, 1175.0f, tone(82.41f, {1.0f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f}, 0.005f, 1.5f)},
        {"violin G3", 196.0f, 2637.0f, tone(196.0f, {1.0f, 0.5f, 0.33f, 0.25f, 0.2f, 0.17f, 0.14f, 0.12f}, 0.01f)},
        {"flute C6", 261.6f, 2093.0f, tone(1046.5f, {1.0f, 0.1f, 0.03f}, 0.005f)},
        {"flute C7", 261.6f, 2093.0f, tone(2093.0f, {1.0f, 0.05f}, 0.005f)},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        PitchDetector detector(c.lowHz, c.highHz);
        ASSERT_TRUE(detector.prepare(sampleRate));
        const Tally tally = listen(detector, c.tone, c.tone.render(sampleRate, 2.0));
        // Stops the case when too few frames arrived, since the percentages below would pass on a
        // tally of zeros. With 200 frames, 190 must be voiced, and of 190 voiced frames 186 must
        // lie within ten cents.
        ASSERT_GT(tally.frames, 100);
        EXPECT_GE(tally.voiced, tally.frames * 95 / 100);
        EXPECT_GE(tally.withinTenCents, tally.voiced * 98 / 100);
        EXPECT_EQ(tally.octaveErrors, 0);
    }
}

TEST(PitchDetectorTest, NoiseAndSilenceAreUnvoiced)
{
    PitchDetector detector(65.4f, 880.0f);
    ASSERT_TRUE(detector.prepare(sampleRate));
    // The only harmonic has amplitude zero, so just the noise sounds and the 100 Hz has no effect.
    SyntheticTone noise = tone(100.0f, {0.0f}, 0.3f);
    std::vector<float> audio = noise.render(sampleRate, 2.0);
    // A second of silence follows the noise, so one pass covers both.
    audio.resize(audio.size() + 44100, 0.0f);
    int frames = 0, voiced = 0;
    const int64_t id = detector.addPitchListener([&](const PitchEstimate& e) {
        ++frames;
        voiced += e.isVoiced() ? 1 : 0;
    });
    detector.process(audio.data(), int(audio.size()));
    detector.removePitchListener(id);
    ASSERT_GT(frames, 200);
    // Noise may look periodic by chance, so one frame in fifty is tolerated: 4 of 200.
    EXPECT_LE(voiced, frames / 50);
}

TEST(PitchDetectorTest, NonFiniteInputCountsAsSilence)
{
    PitchDetector detector(65.4f, 880.0f);
    ASSERT_TRUE(detector.prepare(sampleRate));
    std::vector<float> audio(8192, std::nanf(""));
    audio[100] = INFINITY;
    detector.process(audio.data(), int(audio.size()));
    EXPECT_FALSE(detector.lastEstimate().isVoiced());
    // The level is checked as well as the voicing, because a NaN or infinity that got through
    // could spoil it while the frame still counted as unvoiced.
    EXPECT_EQ(detector.lastEstimate().level, 0.0f);
}

TEST(PitchDetectorTest, RefusesAnInvalidRate)
{
    PitchDetector detector(65.4f, 880.0f);
    EXPECT_FALSE(detector.prepare(0.0f));
    EXPECT_FALSE(detector.prepare(NAN));
    float block[256] = {};
    detector.process(block, 256); // unprepared: ignored
    EXPECT_FALSE(detector.lastEstimate().isVoiced());
}

TEST(PitchDetectorTest, ListenersComeAndGoWhileTheAudioSideRuns)
{
    PitchDetector detector(65.4f, 880.0f);
    ASSERT_TRUE(detector.prepare(sampleRate));
    const std::vector<float> audio = tone(220.0f, {1.0f, 0.5f}, 0.0f).render(sampleRate, 0.5);
    std::atomic<bool> stop{false};
    // Plays the same half second over and over until told to stop, so listeners are added and
    // removed while process is running.
    std::thread audioThread([&] {
        while (!stop.load())
            for (size_t i = 0; i + 256 <= audio.size(); i += 256)
                detector.process(audio.data() + i, 256);
    });
    for (int round = 0; round < 200; ++round) {
        // The listener holds its own share of the counter, so a call that came too late would
        // still find live memory and show up as a count.
        auto alive = std::make_shared<std::atomic<int>>(0);
        const int64_t id = detector.addPitchListener([alive](const PitchEstimate&) { alive->fetch_add(1); });
        ASSERT_GT(id, 0);
        // Leaves the audio thread time to call the listener, so that removal can meet a call in
        // progress.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(detector.removePitchListener(id));
        // After removal the listener is neither running nor called again.
        const int calls = alive->load();
        // A call made after removal would raise the counter during this wait.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        EXPECT_EQ(alive->load(), calls);
    }
    stop = true;
    // The thread uses detector, audio and stop by reference, so it must end before they are
    // destroyed.
    audioThread.join();
    EXPECT_EQ(detector.pitchListenerCount(), 0);
    EXPECT_FALSE(detector.removePitchListener(12345678));
}

TEST(PitchDetectorTest, AFullListenerListRefusesMore)
{
    PitchDetector detector(65.4f, 880.0f);
    std::vector<int64_t> ids;
    for (int i = 0; i < ListenerSlots<HearkenBase::PitchListener>::capacity(); ++i)
        ids.push_back(detector.addPitchListener([](const PitchEstimate&) {}));
    EXPECT_EQ(detector.addPitchListener([](const PitchEstimate&) {}), -1);
    EXPECT_EQ(detector.addPitchListener({}), -1);
    // Freeing a slot in the middle of the full list must make room for one more listener.
    ASSERT_TRUE(detector.removePitchListener(ids[3]));
    EXPECT_GT(detector.addPitchListener([](const PitchEstimate&) {}), 0);
}

#include <Hearken/FFTPeakHistory.h>
#include <Signalry/FFTHistory.h>

TEST(PitchDetectorTest, FillsAPeakSampleForEveryFFTSample)
{
    const SyntheticTone violin = tone(196.0f, {1.0f, 0.5f, 0.33f, 0.25f}, 0.001f);
    const auto history = Signalry::FFTHistory::analyze(violin.render(sampleRate, 1.0), sampleRate, 0.08f);
    ASSERT_TRUE(history);
    PitchDetector detector(196.0f, 2637.0f);
    ASSERT_TRUE(detector.prepare(sampleRate));
    FFTPeakHistory peaks;
    int emitted = 0;
    // Without a receiver object Qt calls the lambda directly from the emit, so the count is
    // complete without an event loop.
    QObject::connect(&peaks, &FFTPeakHistory::sampleAdded, [&] { ++emitted; });
    EXPECT_EQ(detector.fillPeakHistory(*history, peaks), history->sampleCount());
    // A second call with the same history adds only samples the peak history lacks, which here are
    // none.
    EXPECT_EQ(detector.fillPeakHistory(*history, peaks), 0); // nothing new
    ASSERT_EQ(peaks.sampleCount(), history->sampleCount());
    EXPECT_EQ(emitted, peaks.sampleCount());
    EXPECT_FALSE(peaks.sample(-1));
    EXPECT_FALSE(peaks.sample(peaks.sampleCount()));
    // Past the first window the estimate is the violin's G3, and its peaks include the
    // fundamental.
    const auto middle = peaks.sample(peaks.sampleCount() / 2);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->index, peaks.sampleCount() / 2);
    EXPECT_NEAR(centsBetween(middle->estimate.frequency, 196.0), 0.0, 15.0);
    // The bin is fractional, so a refined peak less than half a bin away counts as the
    // fundamental.
    const float bin = history->frequencyToBin(196.0f);
    bool fundamental = false;
    for (const FFTPeakSample::Peak& p : middle->peaks)
        fundamental = fundamental || std::fabs(p.refinedBin - bin) < 0.5f;
    EXPECT_TRUE(fundamental);
    ASSERT_EQ(middle->debugRows.size(), middle->peaks.size());
    // There is one debug row for each peak and one cell in it for each column label.
    EXPECT_EQ(middle->debugRows[0].size(), size_t(peaks.columnLabels().size()));
}

#include <Voicebook/Instruments.h>

TEST(PitchDetectorTest, TheDetectorForAnInstrumentKeepsToItsRange)
{
    SyntheticTone lowC = tone(65.41f, {1.0f, 0.6f, 0.4f, 0.3f}, 0.001f);
    // The estimates are compared with a fixed 65.41 Hz to within ten cents, so the tone must hold
    // still.
    lowC.vibratoCents = 0.0f;
    const std::vector<float> audio = lowC.render(sampleRate, 1.0);
    auto heardBy = [&](const Voicebook::InstrumentId& instrument) {
        const std::shared_ptr<HearkenBase> detector = HearkenBase::createHearken(instrument, {});
        EXPECT_TRUE(detector);
        // The detector is used without a call to prepare, so it must already run at the rate the
        // audio was rendered at.
        EXPECT_EQ(detector->sampleRate(), sampleRate);
        int voiced = 0, atC2 = 0;
        const int64_t id = detector->addPitchListener([&](const PitchEstimate& e) {
            voiced += e.isVoiced() ? 1 : 0;
            atC2 += e.isVoiced() && std::fabs(centsBetween(e.frequency, 65.41)) < 10.0 ? 1 : 0;
        });
        detector->process(audio.data(), int(audio.size()));
        detector->removePitchListener(id);
        return std::make_pair(voiced, atC2);
    };
    const auto cello = heardBy(Voicebook::Instruments::celloId());
    EXPECT_GT(cello.second, 70);
    // The flute's lowest note is C4: its detector never reports the cello's C2, and rather than
    // an overtone of it mostly nothing.
    const auto flute = heardBy(Voicebook::Instruments::fluteId());
    EXPECT_EQ(flute.second, 0);
}

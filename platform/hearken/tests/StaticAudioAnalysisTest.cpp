/*
 * Checks StaticAudioAnalysis against recordings synthesised in memory, so the true start, end and
 * pitch of the notes are known. A test lists its notes, render mixes them over a faint noise
 * floor, and the notes that analyzeAudio leaves behind are compared with the list. The last test
 * skips render and feeds noise, silence, a NaN, an empty recording and a negative sample rate.
 */
#include <HearkenTest/SyntheticTone.h>

#include <Hearken/StaticAudioAnalysis.h>

#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Hearken;
using HearkenTest::centsBetween;
using HearkenTest::SyntheticTone;

namespace {

constexpr float sampleRate = 44100.0f;

struct Written
{
    int key;
    double start;
    double end;
};

float keyHz(int key)
{
    // Twelve keys double the frequency and key 69 is 440 Hz, so key 57 gives 220 Hz.
    return float(440.0 * std::pow(2.0, (key - 69) / 12.0));
}

// Each note with a 15 ms attack and a 60 ms release, mixed into one recording.
std::vector<float> render(const std::vector<Written>& notes, const std::vector<float>& harmonics, double seconds)
{
    std::vector<float> out(size_t(seconds * sampleRate), 0.0f);
    for (const Written& w : notes) {
        SyntheticTone tone;
        tone.frequency = keyHz(w.key);
        tone.harmonics = harmonics;
        tone.vibratoCents = 8.0f;
        // The extra 0.06 s holds the release, so a note written 0.3 to 0.8 keeps full level until
        // 0.8 and fades out by 0.86.
        const std::vector<float> body = tone.render(sampleRate, w.end - w.start + 0.06, unsigned(w.key));
        const size_t first = size_t(w.start * sampleRate);
        for (size_t i = 0; i < body.size() && first + i < out.size(); ++i) {
            const double t = double(i) / sampleRate;
            const double attack = std::min(1.0, t / 0.015);
            const double release = std::clamp((w.end - w.start + 0.06 - t) / 0.06, 0.0, 1.0);
            // Added rather than assigned, because a note that starts where another ends overlaps
            // its release.
            out[first + i] += float(attack * release) * body[i];
        }
    }
    SyntheticTone noise;
    // A lone zero amplitude silences the tone and leaves only the noise.
    noise.harmonics = {0.0f};
    noise.noiseLevel = 0.002f;
    const std::vector<float> n = noise.render(sampleRate, seconds, 3);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += n[i];
    return out;
}

StaticAudioAnalysis::Settings celloSettings()
{
    StaticAudioAnalysis::Settings s;
    s.instrument = Voicebook::Instruments::celloId();
    s.sampleRate = sampleRate;
    return s;
}

} // namespace

TEST(StaticAudioAnalysisTest, FindsEachNoteWithItsStartAndPitch)
{
    // Breaks, a change of note without a break, the same note attacked again, and a low C with a
    // weak fundamental.
    const std::vector<Written> written{{48, 0.3, 0.8}, {52, 0.95, 1.4}, {55, 1.4, 1.9}, {55, 2.05, 2.5},
        {36, 2.7, 3.3}, {43, 3.3, 3.8}};
    // The second harmonic is the strongest, so a detector that took it for the pitch would be 1200
    // cents off.
    const std::vector<float> audio = render(written, {0.25f, 1.0f, 0.8f, 0.5f, 0.4f, 0.3f, 0.2f}, 4.2);
    StaticAudioAnalysis analysis;
    ASSERT_TRUE(analysis.analyzeAudio(audio, celloSettings()));
    const auto& notes = analysis.notes();
    // Must stop the test on a mismatch, since the loop indexes both lists together.
    ASSERT_EQ(notes.size(), written.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(notes[i].startSeconds, written[i].start, 0.02);
        EXPECT_NEAR(centsBetween(notes[i].frequency, keyHz(written[i].key)), 0.0, 10.0);
        // The 0.1 s tolerance leaves room for the 60 ms release after the written end.
        EXPECT_NEAR(notes[i].startSeconds + notes[i].durationSeconds, written[i].end, 0.1);
    }
}

TEST(StaticAudioAnalysisTest, SettingsLimitAndStretchTheNotes)
{
    const std::vector<Written> written{{48, 0.3, 0.8}, {55, 1.2, 1.7}};
    const std::vector<float> audio = render(written, {1.0f, 0.5f, 0.3f}, 2.2);
    StaticAudioAnalysis::Settings settings = celloSettings();
    settings.noteLimit = 1;
    StaticAudioAnalysis analysis;
    ASSERT_TRUE(analysis.analyzeAudio(audio, settings));
    ASSERT_EQ(analysis.notes().size(), 1u);
    const double plain = analysis.notes()[0].durationSeconds;

    settings.noteLimit = -1;
    settings.decayExtrapolation = true;
    ASSERT_TRUE(analysis.analyzeAudio(audio, settings));
    // Two notes, not three: the second run replaces the first run's result.
    ASSERT_EQ(analysis.notes().size(), 2u);
    EXPECT_GE(analysis.notes()[0].durationSeconds, plain);
    // A stretched note may not run into the next, which starts at 1.2 s.
    EXPECT_LE(analysis.notes()[0].startSeconds + analysis.notes()[0].durationSeconds, 1.2);
}

TEST(StaticAudioAnalysisTest, SilenceNoiseAndBadInput)
{
    StaticAudioAnalysis analysis;
    SyntheticTone noise;
    noise.harmonics = {0.0f};
    noise.noiseLevel = 0.2f;
    std::vector<float> audio = noise.render(sampleRate, 1.0);
    audio.resize(audio.size() + 44100, 0.0f);
    audio[500] = NAN;
    ASSERT_TRUE(analysis.analyzeAudio(audio, celloSettings()));
    EXPECT_TRUE(analysis.notes().empty());
    ASSERT_TRUE(analysis.analyzeAudio({}, celloSettings()));
    EXPECT_TRUE(analysis.notes().empty());

    StaticAudioAnalysis::Settings unset = celloSettings();
    unset.sampleRate = -1.0f;
    EXPECT_FALSE(analysis.analyzeAudio(audio, unset));
}

/*
 * Checks the score matcher from end to end: a score is rendered to audio, altered in time, pitch
 * or timbre, and fed block by block through an FFT driver while the matcher is told the song time.
 * A listener collects the reports, and the tests compare them with how the notes were really
 * played. Most of the runs go through one helper with a steady clock; the waiting, tremolo and
 * threading tests drive their own loop, because they need another clock, a hand-built score or a
 * second thread.
 */
#include "Performance.h"

#include <Hearken/MatchScoreToFFT.h>
#include <Hearken/MatchScoreToFFTFake.h>

#include <Signalry/FFTDriver.h>
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

using namespace Hearken;
using namespace HearkenMatchTest;

namespace {

constexpr float sampleRate = 44100.0f;

// Collects the reports by note index. Reading a map with [] adds an empty entry for an index
// without reports, so checks for absence that use count must come before any such read.
struct Reports : MatchScoreToFFTBase::Listener
{
    struct NoteOn
    {
        float offset = 0.0f;
        float played = 0.0f;
        float expected = 0.0f;
        bool lenient = false;
    };
    // Every start is kept, not just the last, so a note reported twice shows up as a size of 2.
    std::map<int, std::vector<NoteOn>> noteOns;
    std::map<int, int> missed;
    std::map<int, int> pitches;
    std::map<int, float> pitchSeconds;
    // Holds only the latest reading of each note.
    std::map<int, float> tremoloRate;
    int total = 0;

    void noteOn(int i, float offset, float played, float expected, bool lenient) override
    {
        noteOns[i].push_back({offset, played, expected, lenient});
        ++total;
    }
    void tremolo(int i, float, float, float extra) override
    {
        tremoloRate[i] = extra;
        ++total;
    }
    void pitch(int i, float, float, float weight) override
    {
        ++pitches[i];
        pitchSeconds[i] += weight;
        ++total;
    }
    void missedNote(int i) override
    {
        ++missed[i];
        ++total;
    }
};

const std::vector<float> bowed{1.0f, 0.6f, 0.45f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f};
// The second value is four times the first, while bowed is strongest at its first. This makes it
// the harder timbre for telling a note from its octave.
const std::vector<float> weakFundamental{0.25f, 1.0f, 0.8f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};

// The early window of 0.2 s leaves room for the test case that plays 0.1 s ahead of the score.
MatchScoreToFFT::Settings followClick()
{
    MatchScoreToFFT::Settings s;
    s.earlySeconds = 0.2f;
    return s;
}

// Feeds the rendering in 256-frame blocks with the follow-click clock: the matcher's time is the
// song time less the delay, and the song starts lead seconds into the audio.
std::shared_ptr<Reports> listen(const std::vector<PlayedNote>& score, const std::vector<float>& audio,
    const MatchScoreToFFT::Settings& settings, double delay = 0.0, std::shared_ptr<MatchScoreToFFT>* keep = nullptr,
    double stopAt = 1e9)
{
    auto driver = std::make_shared<Signalry::FFTDriver>();
    // EXPECT and not ASSERT, since googletest allows ASSERT only in functions that return void.
    EXPECT_TRUE(driver->prepare(sampleRate, 0.08f));
    auto matcher = std::make_shared<MatchScoreToFFT>();
    EXPECT_TRUE(matcher->initialize(driver, timedNotes(score), settings));
    auto reports = std::make_shared<Reports>();
    EXPECT_TRUE(matcher->appendListener(reports).isValid());
    // Only full blocks are fed; a remainder of fewer than 256 samples at the end is left out.
    for (size_t i = 0; i + 256 <= audio.size(); i += 256) {
        const double song = double(i) / sampleRate;
        // Time and audio go on after the stop, so a report that still slipped through would be
        // seen. The default of 1e9 seconds is never reached.
        if (song >= stopAt)
            matcher->stop();
        // The time is set before the input, so the matcher knows the song time at which the coming
        // block starts. With a delay of 0.1 s it is told 0.5 s when the audio is at 0.6 s.
        matcher->updateTime(song - delay);
        driver->input(audio.data() + i, 256);
    }
    // Lets a test question the matcher after the run; otherwise it is released on return.
    if (keep)
        *keep = matcher;
    return reports;
}

std::vector<PlayedNote> melody()
{
    // A3, C4, E4, A4 and D4, half a second each with a short break.
    return {{57, 0.5, 0.95}, {60, 1.0, 1.45}, {64, 1.5, 1.95}, {69, 2.0, 2.45}, {62, 2.5, 2.95}};
}

// Positive means sharp: an octave up gives 1200, a semitone up 100, and equal frequencies 0.
double cents(double f, double reference)
{
    return 1200.0 * std::log2(f / reference);
}

} // namespace

TEST(MatchScoreToFFTTest, RatesStartsAndPitchAsPlayed)
{
    // Each case shifts all notes of the melody alike, in seconds and in cents, so one expected
    // value holds for every note.
    struct Case
    {
        const char* name;
        double timeShift;
        double centsShift;
        const std::vector<float>* timbre;
    };
    const Case cases[] = {
        {"on time", 0.0, 0.0, &bowed},
        {"late", 0.12, 0.0, &bowed},
        {"early", -0.1, 0.0, &bowed},
        {"sharp", 0.0, 30.0, &bowed},
        {"weak fundamental", 0.0, -15.0, &weakFundamental},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlayedNote> score = melody();
        for (PlayedNote& n : score) {
            n.timeShift = c.timeShift;
            n.centsShift = c.centsShift;
        }
        // The latest ending is the late case's last note, at 2.95 + 0.12 = 3.07 s, so 3.6 s of
        // audio hold every note with time to spare.
        const auto reports = listen(score, render(score, *c.timbre, 3.6), followClick());
        for (int i = 0; i < int(score.size()); ++i) {
            SCOPED_TRACE(i);
            // ASSERT, because front() on an empty vector below would be undefined.
            ASSERT_EQ(reports->noteOns[i].size(), 1u);
            const Reports::NoteOn& on = reports->noteOns[i].front();
            EXPECT_NEAR(on.offset, c.timeShift, 0.025);
            // The vibrato of 10 cents makes the truth itself move.
            EXPECT_NEAR(cents(on.played, on.expected), c.centsShift, 12.0);
            EXPECT_NEAR(on.expected, keyFrequency(score[size_t(i)].key), 0.01);
            EXPECT_FALSE(on.lenient);
            EXPECT_EQ(reports->missed[i], 0);
            // Readings at 30 per second from the start heard to the written end, weighed by the
            // seconds they cover.
            const double heard = 0.45 - std::max(0.0, c.timeShift);
            // A note 0.12 s late leaves 0.33 s, so about 10 readings are expected; one on time or
            // early counts its full 0.45 s, about 13.5.
            EXPECT_NEAR(reports->pitches[i], 30.0 * heard, 3.0);
            // The window's tail keeps a note heard a little after it stopped.
            EXPECT_NEAR(reports->pitchSeconds[i], heard, 0.1);
        }
    }
}

TEST(MatchScoreToFFTTest, NotesAnOctaveOrASemitoneOffAreNotTakenForTheNote)
{
    // An octave shares many overtones with the written note, and a semitone is its nearest
    // neighbour, so these are the shifts most easily confused with it.
    for (double shift : {-1200.0, 1200.0, -100.0, 100.0}) {
        for (const std::vector<float>* timbre : {&bowed, &weakFundamental}) {
            SCOPED_TRACE(shift);
            std::vector<PlayedNote> score = melody();
            for (PlayedNote& n : score)
                n.centsShift = shift;
            const auto reports = listen(score, render(score, *timbre, 3.6), followClick());
            for (int i = 0; i < int(score.size()); ++i) {
                SCOPED_TRACE(i);
                // Either not heard at all, or heard with the pitch it was played at.
                for (const Reports::NoteOn& on : reports->noteOns[i])
                    EXPECT_GT(std::fabs(cents(on.played, on.expected)), 60.0);
                // Splits the octaves from the semitones. An octave must go unheard and be missed
                // once, whereas a semitone may be heard as long as the reported pitch shows it:
                // more than 60 of its 100 cents.
                if (std::fabs(shift) > 1000.0) {
                    EXPECT_TRUE(reports->noteOns[i].empty());
                    EXPECT_EQ(reports->missed[i], 1);
                }
            }
        }
    }
}

TEST(MatchScoreToFFTTest, MissesEachUnplayedNoteOnceAfterTheLateLimit)
{
    std::vector<PlayedNote> score = melody();
    score[1].played = false;
    score[3].played = false;
    std::shared_ptr<MatchScoreToFFT> matcher;
    const std::vector<float> audio = render(score, bowed, 3.6);
    const auto reports = listen(score, audio, followClick(), 0.0, &matcher);
    // Comparing the whole map also proves that no other note was missed and that neither of the
    // two was reported twice.
    EXPECT_EQ(reports->missed, (std::map<int, int>{{1, 1}, {3, 1}}));
    EXPECT_TRUE(reports->noteOns[1].empty());
    EXPECT_EQ(reports->noteOns[2].size(), 1u);
    // A negative time means that no note is being waited for; here all of them were heard or
    // missed.
    EXPECT_LT(matcher->firstFilledTimeOfCurrentNotes(), 0.0);

    // Just before the late limit of the first note nothing is missed yet.
    std::vector<PlayedNote> silent = melody();
    for (PlayedNote& n : silent)
        n.played = false;
    // The audio ends at 0.99 s, which is 0.49 s after the written start of the first note.
    const auto early = listen(silent, render(silent, bowed, 0.5 + 0.49), followClick());
    EXPECT_TRUE(early->missed.empty());
}

TEST(MatchScoreToFFTTest, HearsADelayedRenderingWithTheDelayCorrected)
{
    const std::vector<PlayedNote> score = melody();
    // The rendering lies 0.1 s behind the score and the matcher's clock is set back by the same
    // 0.1 s, so the two cancel and the offsets come out near zero.
    const auto reports = listen(score, render(score, bowed, 3.8, 0.1), followClick(), 0.1);
    for (int i = 0; i < int(score.size()); ++i) {
        ASSERT_EQ(reports->noteOns[i].size(), 1u);
        EXPECT_NEAR(reports->noteOns[i].front().offset, 0.0, 0.025);
    }
}

// Plays the part of a walk-through clock: after each block it asks the matcher for the time of the
// first unheard note and does not run past it. The score is written at 0.5 and 1.0 s, but the
// notes sound at 2.0 and 3.5 s, so without the holding both would come far too late.
TEST(MatchScoreToFFTTest, WaitsForThePlayerWithoutMissingNotes)
{
    MatchScoreToFFT::Settings settings;
    settings.waitForPlayer = true;
    settings.earlySeconds = 0.0f;
    const std::vector<PlayedNote> score{{60, 0.5, 1.0}, {64, 1.0, 1.5}};
    auto driver = std::make_shared<Signalry::FFTDriver>();
    ASSERT_TRUE(driver->prepare(sampleRate, 0.08f));
    auto matcher = std::make_shared<MatchScoreToFFT>();
    ASSERT_TRUE(matcher->initialize(driver, timedNotes(score), settings));
    auto reports = std::make_shared<Reports>();
    ASSERT_TRUE(matcher->appendListener(reports).isValid());

    // The player plays the first note 1.5 s after the clock reached it, the second one 1 s after
    // that; the walk-through clock holds at the first unheard note.
    std::vector<PlayedNote> played{{60, 2.0, 2.5}, {64, 3.5, 4.0}};
    const std::vector<float> audio = render(played, bowed, 4.5);
    double clock = 0.0;
    std::vector<double> held;
    for (size_t i = 0; i + 256 <= audio.size(); i += 256) {
        matcher->updateTime(clock);
        driver->input(audio.data() + i, 256);
        const double w = matcher->firstFilledTimeOfCurrentNotes();
        // The clock runs at three quarters of the audio's speed: a block lasts 5.8 ms and moves
        // the song by at most 4.35 ms.
        const double next = clock + 256 * 0.75 / sampleRate;
        // Holds at the written start of the awaited note; a negative value sets no limit.
        clock = w >= 0.0 ? std::min(w, next) : next;
        // Two looks at the hold time. At 1.5 s of audio the first note has not sounded yet, so 0.5
        // is expected; at 3.0 s it has, and the second note at 1.0 is the one awaited.
        if (i / 256 == size_t(1.5 * sampleRate / 256))
            held.push_back(w);
        if (i / 256 == size_t(3.0 * sampleRate / 256))
            held.push_back(w);
    }
    // Exact comparison works because 0.5 and 1.0 have no rounding error in float or double.
    EXPECT_EQ(held, (std::vector<double>{0.5, 1.0}));
    EXPECT_TRUE(reports->missed.empty());
    ASSERT_EQ(reports->noteOns[0].size(), 1u);
    ASSERT_EQ(reports->noteOns[1].size(), 1u);
    // The note sounds 1.5 s after its written time, yet counts as on time, since the clock stood
    // still at 0.5 until it was heard.
    EXPECT_NEAR(reports->noteOns[0].front().offset, 0.0, 0.02);
    EXPECT_LT(matcher->firstFilledTimeOfCurrentNotes(), 0.0);
}

TEST(MatchScoreToFFTTest, ReportsNothingAfterStop)
{
    const std::vector<PlayedNote> score = melody();
    // Stops at 1.2 s, between the second note at 1.0 s and the third at 1.5 s. The first, at 0.5
    // s, must still have been reported.
    const auto reports = listen(score, render(score, bowed, 3.6), followClick(), 0.0, nullptr, 1.2);
    EXPECT_EQ(reports->noteOns.count(2), 0u);
    EXPECT_EQ(reports->missed.count(2), 0u);
    EXPECT_EQ(reports->noteOns[0].size(), 1u);
}

TEST(MatchScoreToFFTTest, CountsTheRepetitionsOfATremolo)
{
    // Sixteen strokes a second on one note, written as a tremolo.
    std::vector<PlayedNote> strokes;
    // Strokes start every 62.5 ms and last 40 ms, which leaves a gap of 22.5 ms. The last one ends
    // at 1.4775 s, just within the written note from 0.5 to 1.5 s.
    for (int s = 0; s < 16; ++s)
        strokes.push_back({64, 0.5 + s / 16.0, 0.5 + s / 16.0 + 0.04});
    const std::vector<float> audio = render(strokes, bowed, 2.0);
    Scorebase::TimedNotes notes;
    Scorebase::TimedNotes::Note note;
    note.event.setNoteNumber(Toneforge::NoteNumber(64));
    note.event.expression().tremoloLineCount = 3;
    note.beginSeconds = 0.5f;
    note.endSeconds = 1.5f;
    notes.addNote(note);
    // Makes sure that three tremolo lines do mark the note as a tremolo; otherwise the run would
    // test an ordinary note.
    ASSERT_TRUE(notes.note(0).isTremolo());
    auto driver = std::make_shared<Signalry::FFTDriver>();
    ASSERT_TRUE(driver->prepare(sampleRate, 0.08f));
    auto matcher = std::make_shared<MatchScoreToFFT>();
    ASSERT_TRUE(matcher->initialize(driver, notes, followClick()));
    auto reports = std::make_shared<Reports>();
    ASSERT_TRUE(matcher->appendListener(reports).isValid());
    for (size_t i = 0; i + 256 <= audio.size(); i += 256) {
        matcher->updateTime(double(i) / sampleRate);
        driver->input(audio.data() + i, 256);
    }
    // The sixteen strokes belong to one written note, so they give a single start, and tremolo
    // readings take the place of pitch readings.
    EXPECT_EQ(reports->noteOns[0].size(), 1u);
    EXPECT_EQ(reports->pitches[0], 0);
    EXPECT_NEAR(reports->tremoloRate[0], 16.0, 4.0);
}

TEST(MatchScoreToFFTTest, RefusesAnUnpreparedDriver)
{
    auto matcher = std::make_shared<MatchScoreToFFT>();
    // The first driver exists but prepare was never called on it, the second is empty. Both must
    // be refused by the return value, after which the matcher has to bear further calls.
    EXPECT_FALSE(matcher->initialize(std::make_shared<Signalry::FFTDriver>(), timedNotes(melody()), followClick()));
    EXPECT_FALSE(matcher->initialize({}, timedNotes(melody()), followClick()));
    matcher->updateTime(1.0); // harmless
    EXPECT_FALSE(matcher->appendListener({}).isValid());
}

// Adds and removes listeners on this thread while another one keeps reporting. The fake serves as
// the matcher, since it shares the listener handling and needs no audio.
TEST(MatchScoreToFFTTest, ListenersComeAndGoWhileTheAudioSideRuns)
{
    const std::vector<PlayedNote> score = melody();
    const std::vector<float> audio = render(score, bowed, 3.6);
    auto driver = std::make_shared<Signalry::FFTDriver>();
    ASSERT_TRUE(driver->prepare(sampleRate, 0.08f));
    auto matcher = std::make_shared<MatchScoreToFFTFake>(timedNotes(score), 30.0f);
    std::atomic<bool> stop{false};
    std::thread audioThread([&] {
        double t = 0.0;
        while (!stop.load()) {
            matcher->updateTime(t);
            t += 0.01;
        }
    });
    for (int round = 0; round < 100; ++round) {
        auto reports = std::make_shared<Reports>();
        const KorvCore::ListenerId id = matcher->appendListener(reports);
        ASSERT_TRUE(id.isValid());
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_TRUE(matcher->removeListener(id));
        // Once removeListener has returned, no call may still be running or come later, so the
        // total read here has to stay the same after the pause.
        const int total = reports->total;
        // The list must have let go of its copy, which leaves the local pointer as the only owner.
        EXPECT_EQ(reports.use_count(), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        EXPECT_EQ(reports->total, total);
    }
    // Must be set before the join, as the audio thread's loop has no other end.
    stop = true;
    audioThread.join();
}

TEST(MatchScoreToFFTTest, HearsAStruckStringAtItsFundamentalNotItsStretchedOvertones)
{
    // A piano-like note: struck, decaying, its overtones stretched (f_k = k f sqrt(1 + B k^2)) so
    // far that the period of the whole wave lies some 30 cents sharp.
    const std::vector<PlayedNote> score{{64, 0.5, 1.5}, {67, 1.6, 2.6}};
    std::vector<float> audio(size_t(3.2 * sampleRate), 0.0f);
    for (const PlayedNote& n : score) {
        const double f = keyFrequency(n.key);
        // Each note rings 0.05 s past its written end. The first thus stops at 1.55 s, before the
        // second starts at 1.6 s, and the second at 2.65 s, well inside the buffer of 3.2 s.
        for (size_t i = size_t(n.begin * sampleRate); i < size_t((n.end + 0.05) * sampleRate); ++i) {
            const double t = double(i) / sampleRate - n.begin;
            double x = 0.0;
            for (int k = 1; k <= 8; ++k)
                x += std::sin(2.0 * M_PI * f * k * std::sqrt(1.0 + 0.0015 * k * k) * t) / k;
            // The level rises over 3 ms, which avoids a click at the start, and then falls by a
            // factor of e every 0.6 s.
            audio[i] += float(0.2 * std::min(1.0, t / 0.003) * std::exp(-t / 0.6) * x);
        }
    }
    MatchScoreToFFT::Settings settings = followClick();
    settings.instrument = Voicebook::Instruments::pianoId();
    const auto reports = listen(score, audio, settings);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(reports->noteOns[i].size(), 1u);
        // The first partial (k = 1) is itself stretched, by about 1.3 cents, while the eighth is
        // about 79 cents sharp. The tolerance of 5 cents rules out a reading taken from the period
        // of the whole wave.
        const double stretched = 1200.0 * std::log2(std::sqrt(1.0015));
        EXPECT_NEAR(cents(reports->noteOns[i].front().played, reports->noteOns[i].front().expected), stretched, 5.0);
        EXPECT_NEAR(reports->noteOns[i].front().offset, 0.0, 0.02);
    }
}

TEST(MatchScoreToFFTTest, ShortNotesAndRestartsOfOnePitchAreJudgedLeniently)
{
    // A short note, then the same pitch twice without a break, then a new pitch.
    const std::vector<PlayedNote> score{{64, 0.5, 0.62}, {67, 1.0, 1.5}, {67, 1.5, 2.0}, {60, 2.2, 2.7}};
    const auto reports = listen(score, render(score, bowed, 3.2), followClick());
    // Note 0 lasts only 0.12 s and is lenient for that. Note 2 repeats the pitch of note 1 at the
    // very moment that one ends. Notes 1 and 3 are half a second long and bring a new pitch, so
    // they are judged in full.
    const bool expected[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reports->noteOns[i].size(), 1u);
        EXPECT_EQ(reports->noteOns[i].front().lenient, expected[i]);
    }
}

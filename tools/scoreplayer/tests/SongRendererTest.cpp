#include "PlayedSongs.h"

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/SongRenderer.h>

#include <Toneforge/Synthesizer.h>
#include <Toneforge/Volume.h>

#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using Basalt::Trace;
using Scorebase::SongTime;
using ScorePlayer::ExampleOrchestra;
using ScorePlayer::SongRenderer;

namespace {

std::vector<float> rendered(const std::shared_ptr<Scorebase::Song>& song, std::int64_t* frames = nullptr)
{
    std::shared_ptr<Toneforge::Synthesizer> synthesizer = ExampleOrchestra::seat(*song);
    std::vector<float> samples;
    const std::int64_t delivered = SongRenderer::render(song, *synthesizer, [&](const float* cycle, int count) {
        EXPECT_EQ(count, SongRenderer::framesPerCycle);
        samples.insert(samples.end(), cycle, cycle + count);
        return true;
    });
    if (frames)
        *frames = delivered;
    return samples;
}

// Two bars at 120: a piano note in the first half second and a violin note from the third second.
std::shared_ptr<Scorebase::Song> twoNotes()
{
    auto song = PlayerTest::song(2);
    song->addTrack(PlayerTest::track({{SongTime(0, 0.0f), 60, 4.0f}}, "piano"));
    song->addTrack(PlayerTest::track({{SongTime(1, 8.0f), 69, 4.0f}}, "violin"));
    return song;
}

} // namespace

TEST(SongRenderer, CoversTheSongAndATailInWholeCycles)
{
    const auto song = twoNotes();
    // 4 s of song and 1 s of tail: 3445.3 cycles of 64, so 3446.
    EXPECT_EQ(SongRenderer::frameCount(*song), 3446 * 64);
    std::int64_t frames = 0;
    const std::vector<float> samples = rendered(song, &frames);
    EXPECT_EQ(frames, 3446 * 64);
    EXPECT_EQ(samples.size(), size_t(frames));
}

TEST(SongRenderer, SoundsWhereTheNotesAreAndNowhereElse)
{
    const std::vector<float> samples = rendered(twoNotes());
    // Each note lasts half a second and then fades out within the release of its envelope.
    EXPECT_GT(PlayerTest::peak(samples, 0.0, 0.5), 1e-3f);
    EXPECT_EQ(PlayerTest::peak(samples, 0.7, 2.95), 0.0f);
    EXPECT_GT(PlayerTest::peak(samples, 3.0, 3.5), 1e-3f);
    EXPECT_EQ(PlayerTest::peak(samples, 3.7, 5.0), 0.0f);
    EXPECT_LT(PlayerTest::peak(samples, 0.0, 5.0), 1.0f);
}

TEST(SongRenderer, NotesStillSoundingAtTheEndAreReleased)
{
    // A note longer than the song.
    auto song = PlayerTest::song(1);
    song->addTrack(PlayerTest::track({{SongTime(0, 12.0f), 60, 64.0f}}, "piano"));
    const std::vector<float> samples = rendered(song);
    EXPECT_GT(PlayerTest::peak(samples, 1.5, 2.0), 1e-3f);
    EXPECT_EQ(PlayerTest::peak(samples, 2.2, 3.0), 0.0f);
}

TEST(SongRenderer, RefusesWhatItCannotRender)
{
    auto withoutBars = std::make_shared<Scorebase::Song>();
    withoutBars->addTrack(PlayerTest::track({{SongTime(0, 0.0f), 60, 4.0f}}, "piano"));
    // 200 bars at 4 quarters a minute: more than three hours.
    auto tooLong = PlayerTest::song(200, 4.0f);
    tooLong->addTrack(PlayerTest::track({{SongTime(0, 0.0f), 60, 4.0f}}, "piano"));

    const struct
    {
        const char* name;
        std::shared_ptr<Scorebase::Song> song;
        bool sinkRefuses;
        const char* trace;
    } cases[] = {
        {"no bars", withoutBars, false, "SongRenderer::render # The song has no bars"},
        {"too long", tooLong, false, "SongRenderer::render # The song lasts"},
        {"sink refuses", twoNotes(), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KorvTest::TraceCapture traces;
        Toneforge::Synthesizer synthesizer;
        int cycles = 0;
        const std::int64_t frames = SongRenderer::render(c.song, synthesizer, [&](const float*, int) {
            ++cycles;
            return !c.sinkRefuses;
        });
        EXPECT_EQ(frames, -1);
        EXPECT_EQ(cycles, c.sinkRefuses ? 1 : 0);
        if (c.trace) {
            EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << traces.dump().constData();
        }
    }
}

TEST(SongRenderer, FileHoldsTheRendering)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("two-notes.wav");
    {
        QFile older(path); // an earlier rendering is replaced
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older rendering");
    }
    const auto song = twoNotes();
    std::shared_ptr<Toneforge::Synthesizer> synthesizer = ExampleOrchestra::seat(*song);
    ASSERT_TRUE(SongRenderer::renderToFile(song, *synthesizer, path));

    Signalry::AudioFileInputUtil file(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.channelCount(), 1);
    EXPECT_EQ(file.sampleRate(), 44100);
    EXPECT_EQ(file.readAllFrames(), rendered(twoNotes()));
    EXPECT_FALSE(QFile::exists(path + ".part"));

    // The standard header of float samples: an extensible format chunk of 40 bytes whose sub-format
    // is IEEE float (3), and a fact chunk.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray header = raw.read(80);
    ASSERT_EQ(header.mid(12, 4), QByteArray("fmt "));
    const auto u16 = [&](int at) { return int(uchar(header[at])) | int(uchar(header[at + 1])) << 8; };
    EXPECT_EQ(u16(16), 40);
    EXPECT_EQ(u16(20), 0xFFFE);
    EXPECT_EQ(u16(34), 32);
    EXPECT_EQ(u16(44), 3);
    EXPECT_TRUE(header.contains("fact"));
}

TEST(SongRenderer, AFailedRenderingLeavesAnExistingFileAlone)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("kept.wav");
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("what was there");
    }
    auto tooLong = PlayerTest::song(200, 4.0f);
    tooLong->addTrack(PlayerTest::track({{SongTime(0, 0.0f), 60, 4.0f}}, "piano"));
    Toneforge::Synthesizer synthesizer;
    KorvTest::TraceCapture traces;
    EXPECT_FALSE(SongRenderer::renderToFile(tooLong, synthesizer, path));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("what was there"));
    EXPECT_FALSE(QFile::exists(path + ".part"));

    EXPECT_FALSE(SongRenderer::renderToFile(twoNotes(), synthesizer, directory.filePath("no/such/folder/x.wav")));
    EXPECT_TRUE(traces.contains(Trace::Error, "SongRenderer::renderToFile # Cannot create"));
}

namespace {

// Root mean square between the seconds of a mono 44100 Hz rendering.
double rms(const std::vector<float>& samples, double from, double to)
{
    const size_t begin = std::min(samples.size(), size_t(from * 44100));
    const size_t end = std::min(samples.size(), size_t(to * 44100));
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

// A note of four seconds from the start: its level holds to its end, the release falls without a
// jump, and then it is silent.
void expectHeldForFourSeconds(const std::vector<float>& samples)
{
    const double held = rms(samples, 1.5, 2.0);
    EXPECT_GT(held, 1e-4);
    EXPECT_NEAR(rms(samples, 3.2, 3.7), held, held * 0.05);
    EXPECT_EQ(PlayerTest::peak(samples, 4.5, 6.0), 0.0f);
    // Around the note-off no stretch of 1024 samples is much louder than the one before it.
    const double window = 1024.0 / 44100.0;
    for (double start = 3.6; start < 4.3; start += window)
        EXPECT_LT(rms(samples, start, start + window), rms(samples, start - window, start) * 1.25 + 1e-6) << start;
}

} // namespace

TEST(SongRenderer, EveryDynamicSoundsLouderThanTheOneBelow)
{
    // One violin note a bar, from ppp to fff: each level is heard, and each louder than the last.
    auto song = PlayerTest::song(8);
    auto track = PlayerTest::track({}, "violin");
    for (int level = Toneforge::VolumePpp; level <= Toneforge::VolumeFff; ++level) {
        auto note = ScoreTest::makeNote(SongTime(level, 0.0f), 69, 4.0f);
        note->setVelocity(Toneforge::volumeToVelocity(Toneforge::Volume(level)));
        track->addSequenceEvent(note);
    }
    song->addTrack(track);
    const std::vector<float> samples = rendered(song);
    double previous = 0.0;
    for (int level = Toneforge::VolumePpp; level <= Toneforge::VolumeFff; ++level) {
        const double loudness = rms(samples, 2.0 * level, 2.0 * level + 0.4);
        EXPECT_GT(loudness, previous * 1.05) << Toneforge::volumeToString(Toneforge::Volume(level));
        previous = loudness;
    }
    EXPECT_GT(rms(samples, 0.0, 0.4), 1e-4);
}

TEST(SongRenderer, HeldNotesSoundUntilTheirEnd)
{
    // A violin note of four seconds, far longer than its envelope, holds until its note-off and is
    // then released without a jump in level: played as one note, and as two tied notes.
    for (const bool tied : {false, true}) {
        SCOPED_TRACE(tied ? "two tied notes" : "one note");
        auto song = PlayerTest::song(3);
        auto track = PlayerTest::track({}, "violin");
        if (tied) {
            auto first = ScoreTest::makeNote(SongTime(0, 0.0f), 69, 16.0f);
            auto second = ScoreTest::makeNote(SongTime(1, 0.0f), 69, 16.0f);
            first->expression().tied = 1;
            second->expression().tiedEnd = 1;
            track->addSequenceEvent(first);
            track->addSequenceEvent(second);
        } else {
            track->addSequenceEvent(ScoreTest::makeNote(SongTime(0, 0.0f), 69, 32.0f));
        }
        song->addTrack(track);
        expectHeldForFourSeconds(rendered(song));
    }
}

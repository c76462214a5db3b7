#include "PlayedSongs.h"

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/SongRenderer.h>

#include <Toneforge/Synthesizer.h>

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
        EXPECT_EQ(count, SongRenderer::SamplesPerCycle);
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

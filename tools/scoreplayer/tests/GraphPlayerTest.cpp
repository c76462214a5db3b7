#include "PlayedSongs.h"

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/GraphPlayer.h>

#include <Toneforge/Synthesizer.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/OfflineDriver.h>
#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

using Scorebase::SongTime;
using ScorePlayer::ExampleOrchestra;
using ScorePlayer::GraphPlayer;

// The graph runs on an offline driver paced like a sound card, writing what the device would hear.
TEST(GraphPlayer, PlaysTheSongThroughTheGraphAndLeavesNothingBehind)
{
    QTemporaryDir directory;
    Audioweave::OfflineDriver::Settings settings;
    settings.outputPath = directory.filePath("heard.wav");
    settings.outputChannels = 1;
    settings.pacing = Audioweave::OfflineDriver::Pacing::RealTime;
    // One bar at 240 quarters a minute: a second, a note in each half.
    auto song = PlayerTest::song(1, 240.0f);
    song->addTrack(PlayerTest::track({{SongTime(0, 0.0f), 60, 4.0f}}, "piano"));
    song->addTrack(PlayerTest::track({{SongTime(0, 8.0f), 64, 4.0f}}, "viola"));
    std::shared_ptr<Toneforge::Synthesizer> synthesizer = ExampleOrchestra::seat(*song);

    const std::shared_ptr<Audioweave::DSPNetwork> network = Audioweave::DSPNetwork::instance();
    const QList<QByteArray> before = network->moduleIds();
    ASSERT_TRUE(GraphPlayer::play(song, synthesizer, std::make_shared<Audioweave::OfflineDriver>(settings)));
    EXPECT_EQ(network->moduleIds(), before);
    EXPECT_FALSE(network->driver());

    const std::vector<float> heard = Signalry::AudioFileInputUtil::readMonoFile(settings.outputPath, nullptr, false);
    // The song, its tail and the last blocks; pacing by the wall clock leaves some slack.
    EXPECT_GT(heard.size(), size_t(1.0 * 44100));
    EXPECT_LT(heard.size(), size_t(4.0 * 44100));
    // Both notes sound, one after the other, starting within a few blocks of the start.
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0.0f)
        ++first;
    ASSERT_LT(first, size_t(0.1 * 44100));
    const double start = double(first) / 44100;
    EXPECT_GT(PlayerTest::peak(heard, start, start + 0.2), 1e-3f);
    EXPECT_EQ(PlayerTest::peak(heard, start + 0.4, start + 0.45), 0.0f);
    EXPECT_GT(PlayerTest::peak(heard, start + 0.5, start + 0.7), 1e-3f);
    EXPECT_EQ(PlayerTest::peak(heard, start + 1.2, 4.0), 0.0f);
}

TEST(GraphPlayer, ADriverThatDoesNotStartPlaysNothing)
{
    Audioweave::OfflineDriver::Settings settings;
    settings.inputPath = QStringLiteral("/no/such/input.wav");
    auto song = PlayerTest::song(1, 240.0f);
    song->addTrack(PlayerTest::track({{SongTime(0, 0.0f), 60, 4.0f}}, "piano"));
    KorvTest::TraceCapture traces;
    EXPECT_FALSE(
        GraphPlayer::play(song, ExampleOrchestra::seat(*song), std::make_shared<Audioweave::OfflineDriver>(settings)));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "GraphPlayer::play # The audio driver"));
    EXPECT_FALSE(GraphPlayer::play(song, nullptr, std::make_shared<Audioweave::OfflineDriver>()));
}

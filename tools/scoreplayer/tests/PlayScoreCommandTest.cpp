#include "PlayedSongs.h"

#include <ScorePlayer/PlayScoreCommand.h>
#include <ScorePlayer/ScoreFile.h>

#include <Scorebase/NoteSequenceEvent.h>

#include <Signalry/AudioFileInputUtil.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using ScorePlayer::PlayScoreCommand;

namespace {

QString score(const char* file)
{
    return QStringLiteral(KORV_SCORES_DIR "/") + QString::fromLatin1(file);
}

} // namespace

// Each bundled score rendered by the program as a user runs it. The lengths are the scores' own,
// worked out from their bars and tempos; the renderer adds a second for the last notes to fade.
TEST(PlayScoreCommand, RendersEveryBundledScoreForItsWholeLength)
{
    const struct
    {
        const char* file;
        double seconds;
    } scores[] = {
        {"violin-melody.musicxml", 8 * 4 * 60.0 / 92}, // 8 bars of 4/4 at 92
        {"piano-waltz.musicxml", 8 * 3 * 60.0 / 108}, // 8 bars of 3/4 at 108, two staves
        {"flute-repeats.musicxml", 2 * 4 * 2.0 + 4 * 1.5}, // 4 bars played twice at 120, 4 more at 160
    };
    QTemporaryDir directory;
    for (const auto& s : scores) {
        SCOPED_TRACE(s.file);
        const QString output = directory.filePath(QString::fromLatin1(s.file) + ".wav");
        ASSERT_EQ(PlayScoreCommand::run({"playscore", score(s.file), "--output", output}), 0);

        Signalry::AudioFileInputUtil file(output);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.channelCount(), 1);
        EXPECT_EQ(file.sampleRate(), 44100);
        const std::vector<float> samples = file.readAllFrames();
        const double expectedFrames = (s.seconds + 1.0) * 44100;
        EXPECT_NEAR(double(samples.size()), expectedFrames, 64.0);

        // Every note of the score sounds from its start; after the last note has faded, silence.
        const auto song = ScorePlayer::ScoreFile::load(score(s.file), nullptr);
        ASSERT_TRUE(song);
        ASSERT_TRUE(song->timing()->rebuildBeatList());
        int notes = 0;
        for (size_t t = 0; t < song->trackCount(); ++t) {
            for (const auto& note : song->track(t)->eventsByType<Scorebase::NoteSequenceEvent>()) {
                const double begin = song->timing()->songTimeToSeconds(note->beginTime());
                EXPECT_GT(PlayerTest::peak(samples, begin, begin + 0.15), 1e-3f) << "note at " << begin << " s";
                ++notes;
            }
        }
        EXPECT_GT(notes, 20);
        EXPECT_EQ(PlayerTest::peak(samples, s.seconds + 0.3, s.seconds + 1.0), 0.0f);
        EXPECT_LT(PlayerTest::peak(samples, 0.0, s.seconds), 1.0f);
    }
}

TEST(PlayScoreCommand, ExitCodesTellWhatWentWrong)
{
    QTemporaryDir directory;
    const QString output = directory.filePath("out.wav");
    const struct
    {
        const char* name;
        QStringList arguments;
        int code;
    } cases[] = {
        {"help", {"playscore", "--help"}, 0},
        {"no score", {"playscore"}, 2},
        {"two scores", {"playscore", score("piano-waltz.musicxml"), score("violin-melody.musicxml")}, 2},
        {"unknown option", {"playscore", "--loud", score("piano-waltz.musicxml")}, 2},
        {"output without file", {"playscore", score("piano-waltz.musicxml"), "--output"}, 2},
        {"missing score", {"playscore", directory.filePath("none.musicxml"), "-o", output}, 1},
        {"unwritable output", {"playscore", score("piano-waltz.musicxml"), "-o", directory.filePath("no/dir/x.wav")},
            1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayScoreCommand::run(c.arguments), c.code) << c.name;
    EXPECT_FALSE(QFile::exists(output));
}

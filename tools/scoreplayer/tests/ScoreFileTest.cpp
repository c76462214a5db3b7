/*
 * Loads scores from disk and checks both outcomes. A bundled score gives a song with the expected
 * tracks, at least one bar and no warnings; an unusable path gives no song, a message for the
 * caller and an error trace. The unusable files are written into a temporary directory that is
 * removed when the test ends.
 */
#include <ScorePlayer/ScoreFile.h>

#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using ScorePlayer::ScoreFile;

TEST(ScoreFile, ReadsTheBundledScores)
{
    const struct
    {
        const char* file;
        size_t tracks;
    } scores[] = {{"violin-melody.musicxml", 1}, {"piano-waltz.musicxml", 1}, {"flute-repeats.musicxml", 1}};
    for (const auto& score : scores) {
        SCOPED_TRACE(score.file);
        // A new capture for each score, so the count below covers this load alone.
        KorvTest::TraceCapture traces;
        QString error;
        const auto song = ScoreFile::load(QStringLiteral(KORV_SCORES_DIR "/") + score.file, &error);
        ASSERT_TRUE(song) << qPrintable(error);
        EXPECT_EQ(song->trackCount(), score.tracks);
        EXPECT_GT(song->timing()->measureCount(), 0u);
        // Our own scores read without a complaint.
        EXPECT_EQ(traces.countAtLeast(Basalt::Trace::Warning), 0) << traces.dump().constData();
    }
}

TEST(ScoreFile, RefusesWhatIsNotAScoreToPlay)
{
    QTemporaryDir directory;
    // The file is closed when the lambda returns, so its content is on disk before load opens it;
    // the returned path goes straight into the table.
    auto write = [&](const char* name, const QByteArray& content) {
        const QString path = directory.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    };
    // Well-formed XML with the right root element, unlike the cut short case: it has to be refused
    // for having no parts, not for its syntax.
    const QByteArray noParts = "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list/></score-partwise>";
    const struct
    {
        const char* name;
        QString path;
        const char* reason;
    } cases[] = {
        {"missing", directory.filePath("missing.musicxml"), "Cannot open"},
        {"not xml", write("text.musicxml", "just some words"), "is not a MusicXML score"},
        {"cut short", write("cut.musicxml", "<?xml version=\"1.0\"?><score-partwise><part-list>"),
            "is not a MusicXML score"},
        {"no parts", write("empty.musicxml", noParts), ""},
        {"a folder", directory.path(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KorvTest::TraceCapture traces;
        QString error;
        EXPECT_FALSE(ScoreFile::load(c.path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << qPrintable(error);
        EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "ScoreFile::load # ")) << traces.dump().constData();
    }
}

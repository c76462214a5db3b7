// Scores that nobody in this project wrote: every one must read without a crash, a hang or a
// sanitizer report, and one that cannot be read must say why.

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace Scorebase;
using Basalt::Trace;

namespace {

// Reading and explaining are kept apart because a refused file is acceptable only when it left an
// error trace. The note count stays 0 for a refused file.
struct ReadOutcome
{
    bool read = false;
    bool explained = false; // a failure with an error trace
    size_t notes = 0;
};

// A file that cannot be opened gives the same empty array as an empty file, so the result of
// saveFile is checked separately.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ReadOutcome readScore(const QString& path, const QString& savePath)
{
    // Made before the parser so that it is there for every trace of the parse; a new one for each
    // call keeps the errors of one file from counting for another.
    KorvTest::TraceCapture traces;
    ReadOutcome outcome;
    MusicXMLParser parser;
    outcome.read = parser.parseFile(path, MusicXMLParser::Params());
    outcome.explained = traces.countAtLeast(Trace::Error) > 0;
    if (!outcome.read)
        return outcome;

    const std::shared_ptr<Song> song = parser.asSong();
    // Checks in this function are EXPECT because the ASSERT forms work only in functions that
    // return void. The steps after a failed check therefore still run.
    EXPECT_EQ(song->trackCount(), size_t(parser.partCount())) << path.toStdString();
    for (size_t i = 0; i < song->trackCount(); ++i)
        outcome.notes += song->track(i)->noteCount();
    const double seconds = song->timing()->songDurationSeconds();
    // Infinity would pass the comparison with 0 alone, so the duration must be finite as well.
    EXPECT_TRUE(std::isfinite(seconds) && seconds > 0.0) << path.toStdString() << " lasts " << seconds;
    // What was read is written again, read back, and written the same way a second time.
    EXPECT_TRUE(parser.saveFile(savePath)) << path.toStdString();
    // Has to be read now, since the second save goes to the same path and overwrites it.
    const QByteArray saved = fileBytes(savePath);
    MusicXMLParser again;
    EXPECT_TRUE(again.parseFile(savePath, MusicXMLParser::Params())) << path.toStdString();
    EXPECT_EQ(again.partCount(), parser.partCount()) << path.toStdString();
    EXPECT_TRUE(again.saveFile(savePath)) << path.toStdString();
    // The second output is compared with the first and not with the source file, whose layout need
    // not match what the parser writes.
    EXPECT_EQ(fileBytes(savePath), saved) << path.toStdString();
    return outcome;
}

} // namespace

TEST(MusicXMLRealInput, EveryFileOfTheTestSuiteReadsOrSaysWhyNot)
{
    const QDir suite(QStringLiteral(KORV_SHARED_DATA_DIR "/musicxml-testsuite"));
    // Sorting by name fixes the order in which refused files are gathered, and the expected list
    // below relies on it.
    const QFileInfoList files = suite.entryInfoList(QDir::Files, QDir::Name);
    // Without the data the test is reported as skipped; an empty loop would have run no check on
    // any score.
    if (files.isEmpty())
        GTEST_SKIP() << "no test suite at " << suite.path().toStdString();

    // The directory and the one saved.xml that each score overwrites are removed when the test
    // ends.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QStringList failed;
    int readCount = 0;
    size_t noteCount = 0;
    for (const QFileInfo& file : files) {
        const ReadOutcome outcome = readScore(file.filePath(), scratch.filePath(QStringLiteral("saved.xml")));
        if (outcome.read) {
            ++readCount;
            noteCount += outcome.notes;
            continue;
        }
        failed.append(file.fileName());
        EXPECT_TRUE(outcome.explained) << file.fileName().toStdString() << " failed without an error trace";
    }
    std::printf("MusicXML test suite: %d of %d files read (%zu notes), %d refused: %s\n", readCount, int(files.size()),
        noteCount, int(failed.size()), failed.join(QStringLiteral(", ")).toUtf8().constData());

    // Refused, and only these: the scores of rests alone, which have nothing to play ("No parts!"),
    // and the licence text, which is no XML.
    const QStringList expectedFailures = {
        QStringLiteral("02a-Rests-Durations.xml"),
        QStringLiteral("02b-Rests-PitchedRests.xml"),
        QStringLiteral("02c-Rests-MultiMeasureRests.xml"),
        QStringLiteral("41b-MultiParts-MoreThan10.xml"),
        QStringLiteral("41f-StaffGroups-Overlapping.xml"),
        QStringLiteral("41g-StaffGroups-NestingOrder.xml"),
        QStringLiteral("41h-TooManyParts.xml"),
        QStringLiteral("43g-MultiStaff-PartSymbol.xml"),
        QStringLiteral("45a-SimpleRepeat.xml"),
        QStringLiteral("45c-SimpleRepeat-Nested.xml"),
        QStringLiteral("45d-Repeats-MultipleEndings.xml"),
        QStringLiteral("45e-Repeats-Combination.xml"),
        QStringLiteral("45f-Repeats-InvalidEndings.xml"),
        QStringLiteral("45j-SimpleRepeat-Start.xml"),
        QStringLiteral("46a-Barlines.xml"),
        QStringLiteral("51a-Header-Credits.xml"),
        QStringLiteral("51b-Header-Quotes.xml"),
        QStringLiteral("51c-MultipleMetadata.xml"),
        QStringLiteral("51d-EmptyTitle.xml"),
        QStringLiteral("52a-PageLayout.xml"),
        QStringLiteral("LICENSE"),
    };
    // List equality covers order and length, so a file that starts to read fails the test just as
    // a newly refused one does.
    EXPECT_EQ(failed, expectedFailures);
}

TEST(MusicXMLRealInput, TheShippedScoresReadCleanly)
{
    const QDir scores(QStringLiteral(KORV_TEST_DATA_DIR "/../../../assets/scores"));
    const QFileInfoList files = scores.entryInfoList({QStringLiteral("*.musicxml")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no scores at " << scores.path().toStdString();
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        // Made inside the loop so that a warning is charged to the score that caused it.
        KorvTest::TraceCapture traces;
        MusicXMLParser parser;
        EXPECT_TRUE(parser.parseFile(file.filePath(), MusicXMLParser::Params()));
        // Stricter than for the test suite: here even a warning fails the score, and the captured
        // traces are printed with the failure.
        EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << traces.dump().constData();
        EXPECT_GT(parser.partCount(), 0);
        EXPECT_FALSE(parser.title().isEmpty());
    }
}

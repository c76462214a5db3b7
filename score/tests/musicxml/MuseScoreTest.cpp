/*
 * Checks the conversion of scores by an external MuseScore program and the search for that
 * program. Most conversions run small shell scripts in the program's place, so that a test decides
 * what the program writes, how it ends and how long it takes; one test runs the installed program
 * and is skipped without it. The fixture gives each test a directory of its own for scripts,
 * inputs, outputs and logs, and a conversion is judged by its return value, its traces and the
 * files it leaves there. The location tests run no conversion: they search a made-up environment
 * and check that a later change of the environment does not alter the answer.
 */
#include <Scorebase/MuseScore.h>

#include <Signalry/FileAccessLocker.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Scorebase::MuseScore;

namespace {

// Under a loaded CI machine MuseScore's first start (font caches) can take long; this only bounds
// a hang.
constexpr int realProgramTimeoutMilliseconds = 180000;

// KORV_TEST_DATA_DIR has to be defined as a string literal, because the file name is joined to it
// by literal concatenation.
const QString scorePath = KORV_TEST_DATA_DIR "/four-quarters.xml";

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here; tests that must tell them apart ask QFileInfo::exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating matters when a shorter text replaces a longer one. The local QFile is closed on
// return, which flushes the content before a program is started on it.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Converter tests in a directory of their own, with stand-in programs written as shell scripts.
class MuseScoreConversion : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test builds paths in a
    // directory that was not made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A program that runs the body with the arguments "-o", temporary and input as $1, $2 and $3.
    QString standIn(const QString& name, const QByteArray& body)
    {
        const QString script = path(name);
        EXPECT_TRUE(writeFile(script, "#!/bin/sh\n" + body + "\n"));
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    // Removes the directory with all its content when the fixture is destroyed. Each test has its
    // own fixture object, so no file passes from one test to the next.
    QTemporaryDir m_dir;
};

QString realProgram()
{
    return MuseScore::findApplicationBinary(QProcessEnvironment::systemEnvironment());
}

} // namespace

// The two conversions differ only in the name of the output, so they also show that its suffix
// selects the format.
TEST_F(MuseScoreConversion, TheRealProgramConvertsMusicXmlToMusicXmlAndToMidi)
{
    const QString program = realProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "MuseScore is not installed (scripts/setup installs musescore3); the conversion is not tested";

    // An earlier result is replaced by the new one.
    const QString xml = path("converted.musicxml");
    ASSERT_TRUE(writeFile(xml, "old result"));
    // Kept through both conversions, so that a failing one prints what was traced up to then.
    TraceCapture traces;
    ASSERT_TRUE(MuseScore::convert(xml, scorePath, program, realProgramTimeoutMilliseconds))
        << traces.dump().constData();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(readAll(xml)));
    // Only the note names are compared, in document order, so the test does not depend on anything
    // else the program writes into the file.
    QStringList steps;
    const QDomNodeList stepNodes = document.elementsByTagName("step");
    for (int i = 0; i < stepNodes.count(); ++i)
        steps << stepNodes.at(i).toElement().text();
    EXPECT_EQ(steps, QStringList({"E", "D", "E", "C"}));

    const QString midi = path("converted.mid");
    ASSERT_TRUE(MuseScore::convert(midi, scorePath, program, realProgramTimeoutMilliseconds))
        << traces.dump().constData();
    const QByteArray bytes = readAll(midi);
    // A standard MIDI file starts with an MThd chunk and holds its events in MTrk chunks.
    EXPECT_TRUE(bytes.startsWith("MThd"));
    EXPECT_TRUE(bytes.contains("MTrk"));
    // A temporary is named "tmp-build-" plus the name of the output, so this pattern finds what
    // either conversion may have left.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"tmp-build-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Every way a conversion can fail leaves the old output as it was and no temporary behind.
TEST_F(MuseScoreConversion, AFailedConversionKeepsTheOldOutput)
{
    struct Case
    {
        const char* name;
        QByteArray script; // empty: the program does not exist
        int timeoutMilliseconds;
        // A fragment that a trace at level Error has to contain.
        const char* trace;
    };
    // Three scripts write half a result to the temporary before they fail, so that there is
    // something to clean up. Signal 9 ends the shell without an exit code, which counts as a
    // crash. With exec, sleep takes the place of the shell, so ending the started process ends the
    // sleep too. The last two scripts exit with 0: one makes no file, the other an empty one, and
    // both count as nothing written.
    const Case cases[] = {
        {"missing program", {}, 10000, "Cannot start"},
        {"failing program", "echo half > \"$2\"\nexit 3", 10000, "failed (ended, exit code 3)"},
        {"crashing program", "echo half > \"$2\"\nkill -9 $$", 10000, "failed (crashed"},
        {"time-out", "echo half > \"$2\"\nexec sleep 30", 300, "did not finish in 300 ms"},
        {"no result", "exit 0", 10000, "wrote nothing"},
        {"empty result", ": > \"$2\"", 10000, "wrote nothing"},
    };
    const QString output = path("score.mid");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that a case that spoils the output does not make the
        // following ones fail.
        ASSERT_TRUE(writeFile(output, "old result"));
        const QString program = c.script.isEmpty() ? path("no-such-program") : standIn("standin.sh", c.script);
        // Each case has its own capture, because several cases expect similar texts and the last
        // two the same one.
        TraceCapture traces;
        EXPECT_FALSE(MuseScore::convert(output, scorePath, program, c.timeoutMilliseconds));
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << traces.dump().constData();
        EXPECT_EQ(readAll(output), "old result");
        EXPECT_FALSE(QFileInfo::exists(path("tmp-build-score.mid")));
    }
}

// No shell sees the paths: a name full of shell syntax arrives as one argument, and nothing of it
// runs. The child always gets the offscreen platform, and a stale temporary is gone before it starts.
TEST_F(MuseScoreConversion, RunsTheProgramWithAnArgumentListOnTheOffscreenPlatform)
{
    // In a shell the spaces and the semicolon would split this name, and both substitutions would
    // run touch.
    const QString input = path("a b;$(touch pwned) `touch pwned2`.xml");
    ASSERT_TRUE(writeFile(input, "<score/>"));
    const QString log = path("arguments.txt");
    // The script exits with 4 if the temporary already exists, which makes the conversion fail.
    // Otherwise it logs each argument on a line of its own, then the platform, and copies the
    // input to the temporary as the result.
    const QString program = standIn("standin.sh",
        "test -e \"$2\" && exit 4\n"
        "for argument in \"$@\"; do echo \"$argument\" >> '"
            + log.toUtf8() + "'; done\necho \"$QT_QPA_PLATFORM\" >> '" + log.toUtf8() + "'\ncp \"$3\" \"$2\"");
    const QString output = path("result.xml");
    ASSERT_TRUE(writeFile(path("tmp-build-result.xml"), "stale"));

    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The parent asks for another platform, so "offscreen" in the log can only come from the
    // conversion itself.
    qputenv("QT_QPA_PLATFORM", "xcb");
    const bool converted = MuseScore::convert(output, input, program);
    // Comes before the assertions, since a fatal one returns from the test and would leave "xcb"
    // set for later tests in this process.
    qputenv("QT_QPA_PLATFORM", platform);

    ASSERT_TRUE(converted);
    EXPECT_EQ(readAll(output), "<score/>");
    // Exactly four lines are expected: three arguments and the platform. A name split at its
    // spaces would give more.
    EXPECT_EQ(QString::fromUtf8(readAll(log)).split('\n', Qt::SkipEmptyParts),
        QStringList({"-o", path("tmp-build-result.xml"), input, "offscreen"}));
    EXPECT_FALSE(QFileInfo::exists(path("pwned")));
    EXPECT_FALSE(QFileInfo::exists(path("pwned2")));
    EXPECT_FALSE(QFileInfo::exists(path("tmp-build-result.xml")));
}

TEST_F(MuseScoreConversion, ConvertsIfMissingOnlyWhenTheOutputIsNotNewerThanTheInput)
{
    const QString input = path("score.xml");
    const QString output = path("score.mid");
    const QString runs = path("runs.txt");
    const QString program = standIn("standin.sh", "echo run >> '" + runs.toUtf8() + "'\necho converted > \"$2\"");
    ASSERT_TRUE(writeFile(input, "<score/>"));
    // Lies 100 seconds back, so that even the output that is 10 seconds newer has a time in the
    // past and no case depends on the speed of the test.
    const QDateTime inputTime = QDateTime::currentDateTimeUtc().addSecs(-100);
    QFile inputFile(input);
    // setFileTime needs an open file, and ReadWrite keeps the content where WriteOnly alone would
    // truncate it.
    ASSERT_TRUE(inputFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(inputFile.setFileTime(inputTime, QFileDevice::FileModificationTime));
    inputFile.close();

    struct Case
    {
        const char* name;
        // Exactly -1 stands for no output. Other values are added to the input's time, negative
        // ones too: -10 gives an output ten seconds older than the input.
        int outputAgeSeconds; // relative to the input; < 0: no output
        bool runs;
    };
    const Case cases[] = {
        {"no output", -1, true},
        {"newer output", 10, false},
        {"same time", 0, true},
        {"older output", -10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script makes this file when it runs, so its existence afterwards tells whether the
        // program was started in this case.
        QFile::remove(runs);
        QFile::remove(output);
        if (c.outputAgeSeconds != -1) {
            ASSERT_TRUE(writeFile(output, "old result"));
            QFile outputFile(output);
            ASSERT_TRUE(outputFile.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                outputFile.setFileTime(inputTime.addSecs(c.outputAgeSeconds), QFileDevice::FileModificationTime));
        }
        // Success is expected in each case, also when an output that is new enough makes the run
        // unnecessary. Equal times do not count as newer, so the program runs then.
        EXPECT_TRUE(MuseScore::convertIfMissing(output, input, program));
        EXPECT_EQ(QFileInfo::exists(runs), c.runs);
        EXPECT_EQ(readAll(output), c.runs ? "converted\n" : "old result");
    }
    // The output's path is free again afterwards.
    ASSERT_TRUE(Signalry::FileAccessLocker::tryLockFile(output));
    // The successful tryLockFile above took the lock, so it has to be given back.
    Signalry::FileAccessLocker::unlockFile(output);
}

TEST_F(MuseScoreConversion, ConvertingIfMissingWaitsWhileAnotherHolderHasTheOutput)
{
    const QString input = path("score.xml");
    const QString output = path("score.mid");
    ASSERT_TRUE(writeFile(input, "<score/>"));
    const QString program = standIn("standin.sh", "echo converted > \"$2\"");
    // Taken before the thread starts, so that the converter is sure to find the output held.
    Signalry::FileAccessLocker::lockFile(output);
    bool converted = false;
    // The thread writes the result through a reference, so it may be read only after join. Until
    // then the test uses EXPECT and not ASSERT: an early return would destroy a joinable thread,
    // which terminates the process.
    std::thread converter([&] { converted = MuseScore::convertIfMissing(output, input, program); });
    // Gives a converter that ignores the lock time to run the script. A slow machine cannot make
    // the next check fail wrongly, because a converter that has not started yet has no output
    // either.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(QFileInfo::exists(output)) << "the program ran while another holder had the output";
    Signalry::FileAccessLocker::unlockFile(output);
    converter.join();
    EXPECT_TRUE(converted);
    EXPECT_EQ(readAll(output), "converted\n");
}

TEST(MuseScoreLocation, SearchesMuseScoreThenTheUsualNamesOnThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("first");
    QDir(dir.path()).mkpath("second");
    // Replaces all permissions of the file, so a file that is not executable is readable by its
    // owner and nothing more.
    const auto place = [&](const QString& file, bool executable) {
        const QString full = dir.filePath(file);
        writeFile(full, "#!/bin/sh\n");
        QFile::setPermissions(full, executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        return full;
    };
    place("first/musescore", true);
    place("first/mscore3", false);
    const QString musescore3 = place("first/musescore3", true);
    const QString mscore3 = place("second/mscore3", true);
    const QString path = dir.filePath("first") + ":" + dir.filePath("second");

    struct Case
    {
        const char* name;
        QString configured;
        QString path;
        QString expected;
    };
    // A configured MUSESCORE is returned without a look at the disk. Otherwise a name is tried in
    // all directories before the next name: with both directories, mscore3 in "first" is not
    // executable, so the one in "second" wins over musescore3 in "first". With "first" alone,
    // musescore3 wins over musescore.
    const Case cases[] = {
        {"MUSESCORE as it is", "/not/there/mscore", path, "/not/there/mscore"},
        {"first name wins over first directory", "", path, mscore3},
        {"a file that is not executable is skipped", "", dir.filePath("first"), musescore3},
        {"nothing on the path", "", dir.filePath("nowhere"), ""},
        {"no path", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty and is not copied from the process, so an installed MuseScore does not
        // change the results.
        QProcessEnvironment environment;
        if (!c.configured.isEmpty())
            environment.insert("MUSESCORE", c.configured);
        environment.insert("PATH", c.path);
        EXPECT_EQ(MuseScore::findApplicationBinary(environment), c.expected);
    }
}

TEST(MuseScoreLocation, LocatesTheProgramOnce)
{
    // May be empty where no program is installed; the test only needs the second answer to be the
    // same.
    const QString first = MuseScore::locateApplicationBinary();
    const QByteArray configured = qgetenv("MUSESCORE");
    qputenv("MUSESCORE", "/changed/after/the/first/call");
    EXPECT_EQ(MuseScore::locateApplicationBinary(), first);
    // qgetenv gives a null array for an unset variable, which is removed again here so that it
    // does not stay behind as an empty one.
    if (configured.isNull())
        qunsetenv("MUSESCORE");
    else
        qputenv("MUSESCORE", configured);
}

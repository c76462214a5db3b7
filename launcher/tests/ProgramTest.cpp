/*
 * Starts the built program as a child process and judges it from outside, by its exit code, its
 * two output streams and the log files it leaves. The fixture gives each test a fresh home folder,
 * and runs within one test share it, so their logs add up and a second start can meet the first.
 * The last test goes further: it renders a score to audio with the player program, hands that file
 * to the launcher through an environment variable and reads the ratings back from the printed
 * report.
 */
#include <KorvaleLauncher/CommandLine.h>

#include <Signalry/AudioFileOutputUtil.h>

#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the built program offscreen on the offline audio driver, with data and runtime folders of
// its own, as a person would start it.
class Program : public testing::Test
{
protected:
    // The run folder is narrowed to its owner because a runtime directory is expected to have mode
    // 0700, while mkpath follows the umask and may leave it open to others.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir().mkpath(home.filePath("data"));
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts from the system environment, so that search paths and the like survive, and then
    // overrides what would tie a run to the user's own data. The two removed variables could
    // otherwise leak in from the shell that starts the tests.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KORVALE_AUDIO_DRIVER", "offline");
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("HOME", home.path());
        env.remove("KORVALE_VERBOSE");
        env.remove("KORVALE_SERVER_URL");
        // Set only while a score is being tried; other runs do not get the variable from here.
        if (!input_.isEmpty())
            env.insert("KORVALE_TEST_INPUT", input_);
        return env;
    }

    struct Run
    {
        // Stays -1 when the run had to be killed; a crash gives -2, so neither can pass for an
        // expected 0 or 1.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // Blocks until the program ends, two minutes at most by default, and then collects both
    // streams. environment() is read at the start of each call, so a change to input_ counts from
    // the next run on.
    Run run(const QStringList& arguments, int timeoutMilliseconds = 120000)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(STRIMBLY_PROGRAM, arguments);
        Run result;
        // waitForFinished also returns false when the program could not be started, so that case
        // ends here too. The second wait reaps the killed process before its QProcess is
        // destroyed.
        if (!process.waitForFinished(timeoutMilliseconds)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The order is that of text, not of numbers: app-log-10.txt would come before app-log-2.txt.
    // That is why log() looks for a file name instead of using an index.
    QStringList logs() const
    {
        QStringList found;
        QDirIterator it(home.filePath("data"), {"app-log-*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        found.sort();
        return found;
    }

    // Gives an empty array when the log does not exist or cannot be opened, which lets a caller
    // poll for a log that is yet to be written.
    QByteArray log(int number) const
    {
        for (const QString& path : logs()) {
            if (path.endsWith(QStringLiteral("app-log-%1.txt").arg(number))) {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }
        }
        return {};
    }

    QTemporaryDir home;
    // The performance a run hears, when it tries a score.
    QString input_;
};

} // namespace

// The cases share one home and run in table order, so the second row is the one that writes log 2.
// Moving or adding a row means changing the checks after the loop.
TEST_F(Program, ExitCodes)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::function<void(const QByteArray& out, const QByteArray& err)> check;
    } const cases[] = {
        {"help", {"--help", "--list-audio-devices"}, 0,
            [](const QByteArray& out, const QByteArray&) {
                // Both options are given, and the exact comparison shows that help wins: a device
                // list printed as well would break it.
                EXPECT_EQ(QString::fromUtf8(out), KorvaleLauncher::CommandLine::usageText(STRIMBLY_PROGRAM));
            }},
        {"unknown device", {"--emulate-device", "toaster"}, 1,
            [](const QByteArray& out, const QByteArray& err) {
                EXPECT_TRUE(out.contains("desktop-hd")) << out.constData();
                EXPECT_TRUE(err.contains("Cannot emulate device toaster"));
                EXPECT_FALSE(err.contains("This is Korvale Strimbly"));
            }},
        {"audio devices", {"--list-audio-devices"}, 0,
            [](const QByteArray& out, const QByteArray&) { EXPECT_TRUE(out.contains("Audio system")) << out.constData(); }},
        {"unreadable score", {"--try-score", "/no/such/score.musicxml"}, 1,
            [](const QByteArray& out, const QByteArray& err) {
                EXPECT_TRUE(err.contains("This is Korvale Strimbly"));
                EXPECT_TRUE(err.contains("MainGameWindow::startInternal"));
                EXPECT_TRUE(out.isEmpty());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err.constData();
        c.check(result.out, result.err);
    }
    // Every run wrote a log of its own.
    EXPECT_EQ(logs().size(), 4);
    EXPECT_TRUE(log(2).contains("Cannot emulate device toaster"));
    EXPECT_FALSE(log(2).contains("Log file location"));
}

// Both processes get the same runtime folder from environment(), which is how the second one can
// find the first.
TEST_F(Program, ASecondInstanceTouchesNoLogAndStops)
{
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(STRIMBLY_PROGRAM, QStringList());
    ASSERT_TRUE(first.waitForStarted());
    bool ready = false;
    // Polls every 50 ms for up to a minute. Until the first log exists log(1) is empty, so the
    // loop just goes on.
    for (int waited = 0; !ready && waited < 60000; waited += 50) {
        QTest::qWait(50);
        ready = log(1).contains("Body font");
    }
    ASSERT_TRUE(ready) << first.readAllStandardError().constData();
    const QByteArray firstLog = log(1);

    // The same option ends with 0 and prints the usage text in ExitCodes; here it gives 1 and no
    // output, so the check for a running instance comes before the help.
    const Run second = run({"--help"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.out.isEmpty());
    EXPECT_TRUE(second.err.contains("Strimbly is already running, stopping this instance"));
    EXPECT_EQ(logs().size(), 1);

    QTest::qWait(200);
    // The first instance may append to its log, but what stood there before the second start must
    // be unchanged.
    EXPECT_TRUE(log(1).startsWith(firstLog));
    EXPECT_TRUE(log(1).contains("Another start brought the window to the front"));
    first.terminate();
    first.waitForFinished();
}

namespace {

// The -1 defaults mark a value that was not read, so a report without a totals line cannot pass
// for a silent run with 0 hits.
struct Totals
{
    int notes = -1;
    int hit = -1;
    int missed = -1;
    int offPitch = -1;
    double points = -1.0;
};

Totals readTotals(const QByteArray& report)
{
    Totals totals;
    for (const QByteArray& line : report.split('\n')) {
        // The trailing "s" and space keep out the lines of single notes, which begin with "note ".
        // From "notes 3, hit 2, missed 1, off pitch 1, points 1" the fields become 3, 2, 1, 1 and
        // 1.0; sscanf stops at the first mismatch and leaves the later fields at -1.
        if (line.startsWith("notes "))
            std::sscanf(line.constData(), "notes %d, hit %d, missed %d, off pitch %d, points %lf", &totals.notes,
                &totals.hit, &totals.missed, &totals.offPitch, &totals.points);
    }
    return totals;
}

QString fixture(const char* name)
{
    return QStringLiteral(KORV_TEST_DATA_DIR "/") + name;
}

} // namespace

// The score rendered by our own instruments is played into the game from its first block; the game
// ends on the offline driver and the program prints its ratings.
TEST_F(Program, ATriedScoreIsRatedFromItsRendering)
{
    const QString score = fixture("short-steps.musicxml");
    // The same melody a semitone higher, for a player who is out of tune.
    QFile original(score);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray sharp = original.readAll();
    // Matches only where the octave directly follows the step, so a note that already has an alter
    // is left as it is. A C4 without one becomes C sharp 4.
    sharp.replace("</step><octave>", "</step><alter>1</alter><octave>");
    const QString sharpScore = home.filePath("sharp.musicxml");
    QFile sharpFile(sharpScore);
    ASSERT_TRUE(sharpFile.open(QIODevice::WriteOnly));
    sharpFile.write(sharp);
    // Closing flushes the text to disk before the player process opens the file.
    sharpFile.close();

    auto render = [&](const QString& from, const QString& to) {
        QProcess player;
        player.start(PLAYSCORE_PROGRAM, {"--output", to, from});
        EXPECT_TRUE(player.waitForFinished(120000));
        EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().constData();
    };
    const QString clean = home.filePath("clean.wav");
    const QString off = home.filePath("sharp.wav");
    render(score, clean);
    render(sharpScore, off);
    const QString silence = home.filePath("silence.wav");
    {
        Signalry::AudioFileOutputUtil file(silence, 1, 44100);
        // 44100 * 6 = 264600 zero samples, written as a single block.
        std::vector<float> zeros(44100 * 6, 0.0f);
        ASSERT_TRUE(file.handle()->writeFrames(zeros.data(), int(zeros.size())));
        ASSERT_TRUE(file.close());
    }

    // The score tried is the unaltered one each time and only the audio differs. Exit code 0 is
    // expected even for silence, since a poor performance is a result and not an error.
    auto tryWith = [&](const QString& input) {
        input_ = input;
        const Run result = run({"--try-score", score});
        input_.clear();
        EXPECT_EQ(result.exitCode, 0) << result.err.right(3000).constData();
        std::printf("%s:\n%s", qPrintable(QFileInfo(input).fileName()), result.out.constData());
        return readTotals(result.out);
    };

    const Totals played = tryWith(clean);
    EXPECT_EQ(played.notes, 8);
    EXPECT_GE(played.hit, 7);
    EXPECT_LE(played.offPitch, 1);
    EXPECT_GT(played.points, 0.0);

    const Totals sharpPlayed = tryWith(off);
    EXPECT_EQ(sharpPlayed.notes, 8);
    // A wrong pitch may show up as a note hit off pitch or as one missed, so the sum is tested: at
    // least 5 of the 8 notes must have gone wrong.
    EXPECT_GT(sharpPlayed.offPitch + sharpPlayed.missed, 4);
    EXPECT_LT(sharpPlayed.points, played.points);

    const Totals quiet = tryWith(silence);
    EXPECT_EQ(quiet.notes, 8);
    EXPECT_EQ(quiet.hit, 0);
    EXPECT_EQ(quiet.points, 0.0);
}

#include <KorvaleLauncher/CommandLine.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the built program offscreen on the offline audio driver, with data and runtime folders of
// its own, as a person would start it.
class Program : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir().mkpath(home.filePath("data"));
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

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
        return env;
    }

    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    Run run(const QStringList& arguments, int timeoutMilliseconds = 120000)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(STRIMBLY_PROGRAM, arguments);
        Run result;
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

    QStringList logs() const
    {
        QStringList found;
        QDirIterator it(home.filePath("data"), {"app-log-*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        found.sort();
        return found;
    }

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
};

} // namespace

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

TEST_F(Program, ASecondInstanceTouchesNoLogAndStops)
{
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(STRIMBLY_PROGRAM, QStringList());
    ASSERT_TRUE(first.waitForStarted());
    bool ready = false;
    for (int waited = 0; !ready && waited < 60000; waited += 50) {
        QTest::qWait(50);
        ready = log(1).contains("Body font");
    }
    ASSERT_TRUE(ready) << first.readAllStandardError().constData();
    const QByteArray firstLog = log(1);

    const Run second = run({"--help"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.out.isEmpty());
    EXPECT_TRUE(second.err.contains("Strimbly is already running, stopping this instance"));
    EXPECT_EQ(logs().size(), 1);

    QTest::qWait(200);
    EXPECT_TRUE(log(1).startsWith(firstLog));
    EXPECT_TRUE(log(1).contains("Another start brought the window to the front"));
    first.terminate();
    first.waitForFinished();
}

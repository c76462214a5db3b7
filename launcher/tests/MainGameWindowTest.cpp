/*
 * Tests the main window from the busy bar through the finished frame to rebuilding and quitting.
 * Most tests share a fixture that puts all data folders into a temporary directory and answers
 * message boxes by itself. start() runs an event loop while preparations are under way, so the
 * tests act on the window during that time through timers set beforehand. Tests that hold the
 * preparations back must release them, or the wait for background tasks would not end.
 */
#include <KorvaleLauncher/LogFiles.h>
#include <KorvaleLauncher/MainGameWindow.h>

#include <Basalt/SingleShotTask.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Widgetry/KorvMessageBox.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using KorvaleLauncher::MainGameWindow;

namespace {

QImage grabToPng(QWidget& widget, const QString& name)
{
    // Handles waiting layout and paint events first, so the picture shows the current state.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    QDir().mkpath("launcher-pictures");
    image.save("launcher-pictures/" + name + ".png");
    return image;
}

template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 5000)
{
    // Steps of 10 ms keep the event loop turning, so timers and signals can bring the condition
    // about; 5000 ms means at most 500 steps. The condition is asked once more at the end, so a
    // change during the last step still counts.
    for (int waited = 0; !condition() && waited < milliseconds; waited += 10)
        QTest::qWait(10);
    return condition();
}

// Preparations that run until the test lets them go.
class HeldPreparations
{
public:
    std::function<void()> function()
    {
        // The function refers to this object, which must therefore outlive the run.
        return [this] {
            std::unique_lock lock(m_mutex);
            m_running = true;
            // The condition makes a release that came before the wait count, and sends a chance
            // wake-up back to waiting.
            m_condition.wait(lock, [this] { return m_released; });
            m_ran = true;
        };
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_condition.notify_all();
    }
    bool ran()
    {
        std::lock_guard lock(m_mutex);
        return m_ran;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_running = false;
    bool m_released = false;
    bool m_ran = false;
};

// Gives each test its own data folders and a silent environment, and undoes the process-wide
// settings that refer to the fixture.
class Window : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KORVALE_AUDIO_DRIVER", "offline");
        // No box may open, since nobody would close it. Each text is recorded and answered with
        // Ok.
        Widgetry::KorvMessageBox::setResponder([this](int, const QString& text) {
            messages.append(text);
            return QMessageBox::Ok;
        });
        ASSERT_TRUE(dataDir.isValid());
        // These tests delete user data, so all roots must point into the temporary folder before a
        // window exists.
        Playfield::GameDataPaths::setApplicationDataRoot(dataDir.filePath("app"));
        Playfield::GameDataPaths::setUserDataRoot(dataDir.filePath("user-data"));
        Playfield::GameDataPaths::setUserScoresRoot(dataDir.filePath("Strimbly"));
        QDir().mkpath(dataDir.filePath("user-data"));
        // Shortens the pause of the rebuild, which one test goes through ten times.
        MainGameWindow::setUserDataRemoveMessageTimeout(0.05f);
    }
    void TearDown() override
    {
        // Background tasks may still be using the folders, so they finish before the settings are
        // taken back.
        Basalt::SingleShotTask::waitForAll();
        // The responder refers to this fixture and must not stay behind it.
        Widgetry::KorvMessageBox::setResponder({});
        Playfield::GameDataPaths::setUserDataRoot(QString());
    }

    QString userData(const QString& name) const { return dataDir.filePath("user-data/" + name); }

    QTemporaryDir dataDir;
    QStringList messages;
};

// Returns 0 also when the window has no file menu.
int quitActions(const MainGameWindow& window)
{
    int count = 0;
    if (window.fileMenu()) {
        for (QAction* action : window.fileMenu()->actions())
            count += action->text() == "&Quit" ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(BusyBar, FadesInAndSweepsBackAndForth)
{
    // The figures fit a fade from 1 s to 2 s, so 1.5 s gives half of 255, cut to 127. The bar
    // takes 3 s for each sweep between 200 and 400: at 1.5 s it stands at 200 + 200 * 0.5 / 3 =
    // 233, at 5.5 s halfway back at 300.
    struct Case
    {
        double seconds;
        bool prepared;
        bool visible;
        int alpha;
        int x;
    } const cases[] = {
        {0.5, false, false, 0, 0},
        {1.5, false, true, 127, 233},
        {4.0, false, true, 255, 400},
        {7.0, false, true, 255, 200},
        {5.5, false, true, 255, 300},
        {4.0, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const MainGameWindow::BusyBar bar = MainGameWindow::busyBar(c.seconds, 1200, 800, c.prepared);
        EXPECT_EQ(bar.visible, c.visible);
        // A hidden bar has no position to check; the zeros in its rows are fillers.
        if (!c.visible)
            continue;
        EXPECT_EQ(bar.alpha, c.alpha);
        EXPECT_EQ(bar.rect.x(), c.x);
        EXPECT_EQ(bar.rect.width(), 600);
        // Centred in height: (800 - 10) / 2 = 395.
        EXPECT_EQ(bar.rect.y(), 395);
        EXPECT_EQ(bar.rect.height(), 10);
    }
}

TEST_F(Window, WithoutPreparationsTheFrameIsBuiltAtOnce)
{
    auto window = std::make_shared<MainGameWindow>(nullptr, false);
    EXPECT_EQ(window->windowTitle(), "Strimbly");
    EXPECT_EQ(window->size(), QSize(1200, 800));
    window->start(QString(), QString(), true, false, nullptr);
    // With nothing to prepare, the frame exists as soon as start() returns.
    ASSERT_NE(window->controlWidget(), nullptr);
    EXPECT_EQ(window->controlWidget()->client(), nullptr);
    EXPECT_EQ(window->menuBar()->actions().size(), 0);
    // This window was made with false as its second argument; those made with true have a file
    // menu holding one Quit.
    EXPECT_EQ(window->fileMenu(), nullptr);
    grabToPng(*window, "window-ready");
}

TEST_F(Window, BusyBarWhilePreparingThenTheFrame)
{
    auto window = std::make_shared<MainGameWindow>(nullptr, true);
    HeldPreparations held;
    // Look at the bar after 2 s, then let the preparations finish.
    QImage busy;
    // Has to be set before start(), which returns only when the preparations end, and they end
    // only through this release.
    QTimer::singleShot(2000, window.get(), [&] {
        busy = grabToPng(*window, "window-busy");
        held.release();
    });
    window->start(QString(), QString(), true, false, held.function());
    EXPECT_TRUE(held.ran());
    ASSERT_NE(window->controlWidget(), nullptr);
    ASSERT_FALSE(busy.isNull());
    const QPoint middle(busy.width() / 2, busy.height() / 2);
    // Counts the bright pixels across the middle row. The bar is half as wide as the window, so
    // about half the row should be bright, with 12 pixels allowed for the edges.
    int whiteInRow = 0;
    for (int x = 0; x < busy.width(); ++x)
        whiteInRow += QColor(busy.pixel(x, middle.y())).lightness() > 200 ? 1 : 0;
    EXPECT_NEAR(whiteInRow, busy.width() / 2, 12);
    // A point near the lower left corner, far from the bar, shows the plain background.
    EXPECT_EQ(QColor(busy.pixel(5, busy.height() - 5)), QColor("#0081dc"));
    EXPECT_EQ(quitActions(*window), 1);
    grabToPng(*window, "window-frame");
}

TEST_F(Window, ClosingDuringPreparationsReturnsWithoutAFrame)
{
    // Declared outside the block, so that it outlives the window and can be released after it.
    HeldPreparations held;
    std::weak_ptr<MainGameWindow> watched;
    {
        auto window = std::make_shared<MainGameWindow>(nullptr, false);
        watched = window;
        QTimer::singleShot(100, window.get(), [&] { window->close(); });
        window->start(QString(), QString(), true, false, held.function());
        // Closing the window made start() return although the preparations are still held.
        EXPECT_EQ(window->controlWidget(), nullptr);
        EXPECT_FALSE(window->preparationsDone());
    }
    // The window is gone before its preparations end; they must not bring it back or touch it.
    EXPECT_TRUE(watched.expired());
    held.release();
    Basalt::SingleShotTask::waitForAll();
    EXPECT_TRUE(held.ran());
}

TEST_F(Window, ElevenRefusalsRebuildTenTimesAndKeepTheLogs)
{
    auto window = std::make_shared<MainGameWindow>(nullptr, true);
    window->start(QString(), QString(), true, false, nullptr);
    window->setControlSettings({true, 3.0f, true});
    for (int round = 1; round <= 11; ++round) {
        SCOPED_TRACE(round);
        // Each round lays out the data anew: a setup file and a notifications folder that must go,
        // and a log that must stay.
        QFile::remove(userData("setup.json"));
        QFile(userData("app-log-2.txt")).open(QIODevice::WriteOnly);
        QFile setup(userData("setup.json"));
        ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
        setup.close();
        QDir().mkpath(userData("notifications/old"));
        Playfield::GameControlWidget* before = window->controlWidget();
        ASSERT_NE(before, nullptr);
        // Stands in for a refusal, without any server.
        emit before->invalidToken();
        EXPECT_EQ(window->userDataRemoveCount(), round);
        if (round <= 10) {
            // The old widget is gone at once, while the new one comes later from the event loop,
            // hence the wait below.
            EXPECT_EQ(window->controlWidget(), nullptr);
            ASSERT_TRUE(waitFor([&] { return window->controlWidget() != nullptr; }));
            EXPECT_FALSE(QFile::exists(userData("setup.json")));
            EXPECT_FALSE(QDir(userData("notifications")).exists());
            EXPECT_TRUE(QFile::exists(userData("app-log-2.txt")));
        } else {
            // Waits eight times the 50 ms message timeout, so a rebuild would have shown by now.
            // After ten rebuilds the refusal is still counted, but widget and files stay.
            QTest::qWait(400);
            EXPECT_EQ(window->controlWidget(), before);
            EXPECT_TRUE(QFile::exists(userData("setup.json")));
        }
    }
    EXPECT_EQ(messages.count("Recreating setup"), 10);
    // Ten rebuilds must not have added a Quit action each.
    EXPECT_EQ(quitActions(*window), 1);
    grabToPng(*window, "window-rebuilt");
}

TEST_F(Window, RefusesToDeleteAnythingButTheUserDataInUse)
{
    QTemporaryDir other;
    QFile keep(other.filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Only the user data folder in use may be emptied. The last path resolves to its parent, which
    // contains the folder but is not the same.
    const QString cases[] = {"", "relative/user-data", "/", QDir::homePath(), other.path(),
        dataDir.filePath("user-data/../user-data/..")};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(MainGameWindow::removeUserData(path));
    }
    EXPECT_TRUE(QFile::exists(other.filePath("keep.txt")));
    EXPECT_TRUE(QDir(dataDir.filePath("user-data")).exists());

    QFile(userData("app-log-5.txt")).open(QIODevice::WriteOnly);
    QFile(userData("cache.bin")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(MainGameWindow::removeUserData(dataDir.filePath("user-data")));
    // The folder itself remains, with the log as its only file.
    EXPECT_EQ(QDir(dataDir.filePath("user-data")).entryList(QDir::Files), QStringList({"app-log-5.txt"}));
}

TEST_F(Window, OneQuitEndsTheLoop)
{
    auto window = std::make_shared<MainGameWindow>(nullptr, true);
    window->start(QString(), QString(), true, false, nullptr);
    ASSERT_EQ(quitActions(*window), 1);
    QAction* quit = nullptr;
    // The count checked above makes sure that exactly one action matches, so quit cannot be null
    // afterwards.
    for (QAction* action : window->fileMenu()->actions())
        quit = action->text() == "&Quit" ? action : quit;
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Fires after exec() below has started, since quitting works only on a running loop.
    QTimer::singleShot(50, quit, &QAction::trigger);
    // Ends the loop with 1 after five seconds, so a Quit without effect fails the test instead of
    // hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

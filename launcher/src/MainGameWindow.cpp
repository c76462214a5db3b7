#include <KorvaleLauncher/LogFiles.h>
#include <KorvaleLauncher/MainGameWindow.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/BGThread.h>
#include <Basalt/SingleShotTask.h>
#include <Basalt/TimeStamp.h>
#include <Basalt/Trace.h>
#include <Userwell/Client.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Userwell/UserDBHandler.h>
#include <Widgetry/ImageCache.h>
#include <Widgetry/KorvMessageBox.h>
#include <Widgetry/PixelDimensions.h>
#include <Widgetry/PixmapCache.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace KorvaleLauncher {

namespace {

float removeMessageTimeout = 10.0f;
constexpr int pollMilliseconds = 10;
constexpr int rebuildDelayMilliseconds = 300;
constexpr int maximumRebuilds = 10;

bool isRootOrHome(const QString& canonical)
{
    const QDir dir(canonical);
    return dir.isRoot() || canonical == QFileInfo(QDir::homePath()).canonicalFilePath();
}

} // namespace

MainGameWindow::BusyBar MainGameWindow::busyBar(double secondsSinceConstruction, int w, int h, bool prepared)
{
    BusyBar bar;
    if (prepared || secondsSinceConstruction <= 1.0)
        return bar;
    const float u = static_cast<float>(secondsSinceConstruction) - 1.0f;
    bar.visible = true;
    bar.alpha = static_cast<int>(std::min(1.0f, u) * 255.0f);
    const float v = u / 3.0f;
    const int n = static_cast<int>(v);
    float f = v - static_cast<float>(n);
    if (n % 2 == 1)
        f = 1.0f - f;
    const int barWidth = w / 2;
    const int margin = w / 6;
    const int x = static_cast<int>(static_cast<float>(w - 2 * margin - barWidth) * f + static_cast<float>(margin));
    bar.rect = QRect(x, h / 2 - 5, barWidth, 10);
    return bar;
}

MainGameWindow::MainGameWindow(QWidget* parent, bool withMenus)
    : QMainWindow(parent)
    , m_bgThread(Basalt::BGThread::instance())
    , m_dsp(Audioweave::DSPNetwork::instance())
    , m_imageCache(Widgetry::ImageCache::instance())
    , m_pixmapCache(Widgetry::PixmapCache::instance())
    , m_created(Basalt::TimeStamp::currentTime().value())
    , m_preparationsDone(std::make_shared<std::atomic<bool>>(false))
    , m_pollTimer(this)
{
    m_bgThread->run(3);
    if (withMenus) {
        m_menuBar = new QMenuBar(nullptr);
        setMenuBar(m_menuBar);
        m_fileMenu = m_menuBar->addMenu(QStringLiteral("File"));
        m_editMenu = m_menuBar->addMenu(QStringLiteral("Edit"));
    }
    setMinimumSize(300, 300);
    setGeometry(0, 0, 1200, 800);
    setWindowTitle(QStringLiteral("Strimbly"));
    setWindowIcon(QIcon(Playfield::GameDataPaths::imagePath(QStringLiteral("icons/strimbly-icon-256-rounded.ico"))));
    raise();
    show();
}

MainGameWindow::~MainGameWindow() = default;

double MainGameWindow::secondsSinceCreated() const
{
    return Basalt::TimeStamp(m_created).sinceSecondsD();
}

void MainGameWindow::start(const QString& serverUrl, const QString& caCertificateDirectory, bool useSoundEffects,
    bool forcePrefaceDisplay, std::function<void()> preparations)
{
    if (!preparations) {
        startInternal(serverUrl, caCertificateDirectory, useSoundEffects, forcePrefaceDisplay);
        return;
    }
    Basalt::Trace::info("MainGameWindow::start # Running app preparations");
    std::weak_ptr<MainGameWindow> window = weak_from_this();
    if (window.expired())
        throw std::bad_weak_ptr();
    // The worker only asks whether the window still exists; it never keeps it, so the window always
    // ends on the GUI thread.
    Basalt::SingleShotTask::run([window, done = m_preparationsDone, preparations] {
        if (window.expired())
            return;
        preparations();
        done->store(true);
    });
    QObject::disconnect(&m_pollTimer, nullptr, this, nullptr);
    connect(&m_pollTimer, &QTimer::timeout, this,
        [this, serverUrl, caCertificateDirectory, useSoundEffects, forcePrefaceDisplay] {
            if (m_preparationsDone->load() && m_pollTimer.isActive()) {
                startInternal(serverUrl, caCertificateDirectory, useSoundEffects, forcePrefaceDisplay);
                m_pollTimer.stop();
                QCoreApplication::exit(0);
            }
            update();
        });
    m_pollTimer.start(pollMilliseconds);
    QApplication::exec();
    if (!m_preparationsDone->load()) {
        m_pollTimer.stop();
        // The loop was ended another way (the window closed): the next loop must end at once too.
        QTimer::singleShot(50, this, [] { QCoreApplication::exit(0); });
    }
}

Playfield::GameControlWidget* MainGameWindow::controlWidget() const
{
    return dynamic_cast<Playfield::GameControlWidget*>(centralWidget());
}

void MainGameWindow::setControlSettings(const ControlSettings& settings)
{
    m_settings = settings;
    m_settingsGiven = true;
    if (Playfield::GameControlWidget* control = controlWidget()) {
        control->setAlwaysEditMap(settings.alwaysEditMap);
        control->setPrefaceSpeedUp(settings.prefaceSpeedUp);
        if (settings.saveAudioToDisk)
            control->setSaveAudioToDisk(true);
    }
}

void MainGameWindow::startInternal(const QString& serverUrl, const QString& caCertificateDirectory,
    bool useSoundEffects, bool forcePrefaceDisplay)
{
    Basalt::Trace::info("MainGameWindow::startInternal");
    m_serverUrl = serverUrl;
    m_caCertificateDirectory = caCertificateDirectory;
    m_useSoundEffects = useSoundEffects;
    m_forcePrefaceDisplay = forcePrefaceDisplay;

    auto* control = new Playfield::GameControlWidget(m_fileMenu, m_editMenu, this, QString());
    if (!caCertificateDirectory.isEmpty())
        control->setCaCertificateDirectory(caCertificateDirectory);
    control->setUseSoundEffects(useSoundEffects);
    control->setForcePrefaceDisplay(forcePrefaceDisplay);
    connect(control, &Playfield::GameControlWidget::invalidToken, this,
        [this] { removeAndRecreateUserData(tr("Recreating setup")); });
    control->setGeometry(contentsRect());
    if (serverUrl.isEmpty())
        control->initialize(static_cast<Userwell::Client*>(nullptr));
    else
        control->initialize(QUrl(serverUrl, QUrl::TolerantMode));
    setCentralWidget(control);
    control->testForReady();
    if (Userwell::Client* client = control->client()) {
        connect(client->userDBHandler(), &Userwell::UserDBHandler::userAccountRemoved, this,
            [this] { removeAndRecreateUserData(tr("User account removed")); });
    }
    if (m_settingsGiven)
        setControlSettings(m_settings);
    if (m_fileMenu && !m_quitAdded) {
        m_quitAdded = true;
        QAction* quit = m_fileMenu->addAction(tr("&Quit"));
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    }
}

void MainGameWindow::invalidToken()
{
    removeAndRecreateUserData(tr("Recreating setup"));
}

void MainGameWindow::removeAndRecreateUserData(const QString& message)
{
    ++m_userDataRemoveCount;
    if (m_userDataRemoveCount > maximumRebuilds) {
        Basalt::Trace::error("MainGameWindow::removeAndRecreateUserData # Made the setup again %d times and it was "
                             "refused every time, so it will not be made again",
            m_userDataRemoveCount - 1);
        return;
    }
    if (QWidget* central = centralWidget()) {
        Basalt::Trace::info("MainGameWindow::removeAndRecreateUserData # Removing old GameControlWidget");
        central->deleteLater();
        // takeCentralWidget: setCentralWidget(nullptr) would delete it at once, inside its own signal.
        takeCentralWidget();
    }
    auto* box = new Widgetry::KorvMessageBox(2, message, QMessageBox::Ok, QMessageBox::NoButton, this);
    QTimer::singleShot(static_cast<int>(removeMessageTimeout * 1000.0f), box,
        [box] { box->complete(QMessageBox::Ok); });
    QTimer::singleShot(rebuildDelayMilliseconds, this, [this] {
        if (!removeUserData(Playfield::GameDataPaths::userDataRoot()))
            Basalt::Trace::error("MainGameWindow::removeAndRecreateUserData # The user data was not removed");
        start(m_serverUrl, m_caCertificateDirectory, m_useSoundEffects, m_forcePrefaceDisplay, nullptr);
    });
}

bool MainGameWindow::removeUserData(const QString& directory)
{
    const QFileInfo info(directory);
    const QString canonical = info.canonicalFilePath();
    const QString inUse = QFileInfo(Playfield::GameDataPaths::userDataRoot()).canonicalFilePath();
    if (directory.isEmpty() || !info.isAbsolute() || canonical.isEmpty() || isRootOrHome(canonical)
        || canonical != inUse) {
        Basalt::Trace::error("MainGameWindow::removeUserData # Refusing to delete \"%s\"", directory.toUtf8().constData());
        return false;
    }
    bool removed = true;
    const QDir dir(canonical);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && LogFiles::isLogName(entry.fileName()))
            continue;
        const bool ok = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                            : QFile::remove(entry.filePath());
        if (!ok) {
            Basalt::Trace::error("MainGameWindow::removeUserData # Could not delete \"%s\"",
                entry.filePath().toUtf8().constData());
            removed = false;
        }
    }
    return removed;
}

void MainGameWindow::setUserDataRemoveMessageTimeout(float seconds)
{
    removeMessageTimeout = seconds;
}

void MainGameWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(contentsRect(), QColor(QStringLiteral("#0081dc")));
    const BusyBar bar = busyBar(secondsSinceCreated(), width(), height(), m_preparationsDone->load());
    if (!bar.visible)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, bar.alpha));
    painter.drawRoundedRect(bar.rect, 5.0, 5.0, Qt::AbsoluteSize);
}

void MainGameWindow::resizeEvent(QResizeEvent* event)
{
    // The central widget follows the window by itself.
    QMainWindow::resizeEvent(event);
}

void MainGameWindow::closeEvent(QCloseEvent* event)
{
    QCoreApplication::exit(0);
    QMainWindow::closeEvent(event);
}

void MainGameWindow::showEvent(QShowEvent* event)
{
    if (Playfield::GameControlWidget* control = controlWidget())
        control->setHidden(false);
    QMainWindow::showEvent(event);
}

void MainGameWindow::hideEvent(QHideEvent* event)
{
    Basalt::Trace::info("MainGameWindow::hideEvent # isMinimized: %d", isMinimized() ? 1 : 0);
    if (Playfield::GameControlWidget* control = controlWidget())
        control->setHidden(true);
    QMainWindow::hideEvent(event);
}

bool MainGameWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // Device changes come as Windows messages only; here every event just goes on.
    return QMainWindow::nativeEvent(eventType, message, result);
}

void MainGameWindow::emulateDevice(const QString& name)
{
    Widgetry::DeviceScreen screen = Widgetry::PixelDimensions::deviceScreen(name);
    if (screen.landscape)
        screen.makeLandscape();
    else
        screen.makePortrait();
    Basalt::Trace::info("MainGameWindow::emulateDevice # %s ratio: %.2f", name.toUtf8().constData(), 1.0);
    setGeometry(30, 30, static_cast<int>(static_cast<float>(screen.width) * screen.scaleFactor + 0.1f),
        static_cast<int>(static_cast<float>(screen.height) * screen.scaleFactor + 0.1f));
}

void MainGameWindow::welcomeReady()
{
    Basalt::Trace::info("MainGameWindow::welcomeReady");
}

void MainGameWindow::resourcesReady()
{
    Basalt::Trace::info("MainGameWindow::resourcesReady");
    const double remaining = 2.0 - secondsSinceCreated();
    if (remaining < 0.0)
        welcomeReady();
    else
        QTimer::singleShot(static_cast<int>(remaining * 1000.0), this, &MainGameWindow::welcomeReady);
}

void MainGameWindow::startFocusWidgetTracking()
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MainGameWindow::reportFocusWidget);
    timer->start(50);
}

void MainGameWindow::reportFocusWidget()
{
    QObject* focus = QGuiApplication::focusObject();
    if (focus == m_lastFocusObject)
        return;
    if (focus)
        Basalt::Trace::info("MainGameWindow::reportFocusWidget # New focus: %p type: %s", static_cast<void*>(focus),
            typeid(*focus).name());
    else
        Basalt::Trace::info("MainGameWindow::reportFocusWidget # No focus");
    m_lastFocusObject = focus;
}

} // namespace KorvaleLauncher

#include <KorvaleLauncher/CommandLine.h>
#include <KorvaleLauncher/Launch.h>
#include <KorvaleLauncher/LogFiles.h>
#include <KorvaleLauncher/MainGameWindow.h>
#include <KorvaleLauncher/ScoreReport.h>
#include <KorvaleLauncher/SingleInstance.h>
#include <KorvaleLauncher/UpdateStart.h>

#include <Basalt/SingleShotTask.h>
#include <Basalt/Trace.h>
#include <KorvCore/ExecutionEnvironment.h>
#include <KorvCore/Version.h>
#include <KorvProtocol/PlatformName.h>
#include <Playfield/AndroidSetup.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameOptions.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/IOSSetup.h>
#include <Playfield/NotificationEngine.h>
#include <Playfield/PreGameWidget.h>
#include <Playfield/SystemInformation.h>
#include <Signalry/AudioLoopUtils.h>
#include <Timbrekit/SynthesisExamples.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Widgetry/PixelDimensions.h>

#if __has_include(<Tunetrail/PreTunetrailWidget.h>)
#include <Tunetrail/PreTunetrailWidget.h>
#define KORVALE_HAS_MELODY_GAME 1
#endif

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>

#ifndef KORVALE_ORGANIZATION_DOMAIN
#define KORVALE_ORGANIZATION_DOMAIN "korvale.invalid"
#endif
#ifndef KORVALE_SERVER_HOST
#define KORVALE_SERVER_HOST "api.korvale.invalid"
#endif

namespace KorvaleLauncher {

namespace {

QString defaultServerUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("KORVALE_SERVER_URL");
    if (!fromEnvironment.isEmpty()) {
        Basalt::Trace::info("Using server URL from environment: %s", fromEnvironment.toUtf8().constData());
        return fromEnvironment;
    }
    const QString url = QString::fromLatin1(builtInServerUrl());
    Basalt::Trace::debug("Using default server URL: %s", url.toUtf8().constData());
    return url;
}

void traceScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        Basalt::Trace::error("There is no primary screen");
        return;
    }
    const QSize pixels = screen->size();
    const QSizeF millimetres = screen->physicalSize();
    const auto dpi = static_cast<float>(screen->physicalDotsPerInch());
    const float adjusted = static_cast<float>(screen->devicePixelRatio()) * dpi;
    Basalt::Trace::info(
        "Screen dimensions: %d x %d pixels, %.1f x %.1f mm base DPI = %.2f, adjusted DPI = %.2f", pixels.width(),
        pixels.height(), millimetres.width(), millimetres.height(), static_cast<double>(dpi),
        static_cast<double>(adjusted));
}

void registerMelodyGame()
{
#ifdef KORVALE_HAS_MELODY_GAME
    Tunetrail::PreTunetrailWidget::initializeWidgetFactory();
#endif
}

// The game on the score starts with the pre-game dialog's defaults, hearing the WAV named by
// KORVALE_TEST_INPUT; when it ends, the report goes to standard output, and with the offline driver
// the program ends too.
[[nodiscard]] bool tryScore(Playfield::GameControlWidget* control, const QString& path)
{
    const bool offline = qgetenv("KORVALE_AUDIO_DRIVER") == "offline";
    QObject::connect(control, &Playfield::GameControlWidget::gameRecorded, control,
        [offline](std::shared_ptr<Playfield::GameplayContext> context) {
            if (!context)
                return;
            std::fputs(ScoreReport::format(*context).toUtf8().constData(), stdout);
            std::fflush(stdout);
            if (offline)
                QCoreApplication::exit(0);
        });
    if (!control->testScore(path))
        return false;
    auto* pre = qobject_cast<Playfield::PreGameWidget*>(control->currentScreen());
    if (!pre) {
        Basalt::Trace::error("KorvaleLauncher::launch # The score opened no pre-game dialog");
        return false;
    }
    const QString input = qEnvironmentVariable("KORVALE_TEST_INPUT");
    if (!input.isEmpty())
        pre->context()->options().setTestInputFile(input);
    QTimer::singleShot(0, pre, [pre] { pre->playPressed(); });
    return true;
}

} // namespace

const char* builtInServerUrl()
{
    return "ssl://" KORVALE_SERVER_HOST ":6902";
}

int launch(int argc, char** argv, bool skipLogInDevelopment)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Strimbly"));
    QApplication::setOrganizationDomain(QStringLiteral(KORVALE_ORGANIZATION_DOMAIN));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qputenv("LC_NUMERIC", "C");

    Basalt::Trace::initialize(Basalt::Trace::InitStandardError | Basalt::Trace::InitSeverity);
    const QString defaultUrl = defaultServerUrl();

    // Before the log: a second start must not empty a log the first is writing.
    if (SingleInstance::processGuard().isAlreadyRunning()) {
        Basalt::Trace::info("Strimbly is already running, stopping this instance");
        return 1;
    }
    if (!(Playfield::GameDataPaths::looksLikeDevelopmentEnvironment() && skipLogInDevelopment))
        LogFiles::start(LogFiles::choose(Playfield::GameDataPaths::userDataRoot()));

    if (Playfield::SystemInformation::isMobile())
        qWarning("KorvaleLauncher::launch # QApplication created");
    Timbrekit::SynthesisExamples::dummy();

    QString assetRoot = Playfield::GameDataPaths::locateAssetRoot();
    if (assetRoot.isEmpty())
        assetRoot = QDir::currentPath() + QStringLiteral("/../assets");

    const CommandLine line = CommandLine::parse(QCoreApplication::arguments());
    if (line.help) {
        std::printf(CommandLine::usageFormat(), argc > 0 ? argv[0] : "Strimbly");
        std::fflush(nullptr);
        return 0;
    }
    if (line.wantsVerbose())
        enableVerboseTracing();
    if (line.listAudioDevices)
        return Signalry::AudioLoopUtils::listDevices() ? 0 : 1;
    if (line.insideValgrind)
        KorvCore::ExecutionEnvironment::setInsideValgrind(true);
    const QString serverUrl
        = line.resolveServerUrl(defaultUrl, Playfield::GameDataPaths::looksLikeDevelopmentEnvironment());
    std::setlocale(LC_NUMERIC, "C");

    Playfield::NotificationEngine::increaseUpTimeMinutes(line.increaseUptimeMinutes);
    Playfield::NotificationEngine::increaseGameCount(line.increaseGameCount);
    Playfield::GameDataPaths::setAssetRoot(line.assetDirGiven ? line.assetDir : assetRoot);
    Playfield::GameDataPaths::setNotificationsRoot(line.notificationDir);
    const bool mobile = Playfield::SystemInformation::isMobile();

    if (!line.emulateDevice.isEmpty() && !Widgetry::PixelDimensions::emulateDevice(line.emulateDevice)) {
        Basalt::Trace::error("Cannot emulate device %s", line.emulateDevice.toUtf8().constData());
        Widgetry::PixelDimensions::listDevicesToStdOutput();
        return 1;
    }
    Basalt::Trace::info("This is Korvale Strimbly %s, running on %s",
        KorvCore::versionString(KorvCore::korvaleVersionInt()).toUtf8().constData(),
        KorvProtocol::platformName().toUtf8().constData());
    traceScreen();

    {
        const std::unique_ptr<Updater> updater = Updater::makeDefault();
        const int updateExit = UpdateStart::run(*updater);
        if (updateExit != UpdateStart::goOn)
            return updateExit;
    }

    int result = 0;
    {
        auto window = std::make_shared<MainGameWindow>(nullptr, line.withMenus);
        window->start(serverUrl, line.caCertificateDir, !line.withoutSoundEffects, false, [mobile] {
            if (!Playfield::AndroidSetup().prepareAssets(mobile))
                Basalt::Trace::error("KorvaleLauncher::launch # Preparing the assets failed");
            if (!Playfield::IOSSetup().prepareAssets(mobile))
                Basalt::Trace::error("KorvaleLauncher::launch # Preparing the assets failed");
        });
        bool scoreFailed = false;
        if (Playfield::GameControlWidget* control = window->controlWidget()) {
            window->setControlSettings({line.editMap, line.prefaceSpeedUp, line.saveAudioToDisk});
            registerMelodyGame();
            if (line.fabricateMaps)
                control->fabricateDummyInstrumentMaps(Userwell::MelodyExerciseNode::gameTypeId());
            if (!line.emulateDevice.isEmpty())
                window->emulateDevice(line.emulateDevice);
            Basalt::Trace::info("Body font: %.2fpx %.2fpt",
                static_cast<double>(Widgetry::PixelDimensions::bodyTextFontSizePx()),
                static_cast<double>(Widgetry::PixelDimensions::bodyTextFontSizePt()));
            if (!line.tryScore.isEmpty())
                scoreFailed = !tryScore(control, line.tryScore);
        } else {
            Basalt::Trace::warning("Null GameControlWidget - This must be a special test build(!)");
        }
        result = scoreFailed ? 1 : QApplication::exec();
    }
    // The preparations may still run on their worker; they must end before the application does.
    Basalt::SingleShotTask::waitForAll();
    return result;
}

} // namespace KorvaleLauncher

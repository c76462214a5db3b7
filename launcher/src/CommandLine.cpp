#include <KorvaleLauncher/CommandLine.h>

#include <Basalt/SeverityFilter.h>
#include <Basalt/Trace.h>

#include <QCommandLineParser>

#include <memory>

namespace KorvaleLauncher {

namespace {

QCommandLineOption flag(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name), QString());
}

QCommandLineOption valued(const char* name, const char* valueName)
{
    return QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName), QString());
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    const QCommandLineOption gameCount = valued("increase-game-count", "count");
    const QCommandLineOption editMap = flag("edit-map");
    const QCommandLineOption fabricateMaps = flag("fabricate-maps");
    const QCommandLineOption network = flag("network");
    const QCommandLineOption help = flag("help");
    const QCommandLineOption verbose = flag("verbose");
    const QCommandLineOption valgrind = flag("inside-valgrind");
    const QCommandLineOption listDevices = flag("list-audio-devices");
    const QCommandLineOption saveAudio = flag("save-audio-to-disk");
    const QCommandLineOption noEffects = flag("without-sound-effects");
    const QCommandLineOption menus = flag("with-menus");
    const QCommandLineOption uptime = valued("increase-uptime-minutes", "minutes");
    const QCommandLineOption speedUp = valued("preface-speed-up", "factor");
    const QCommandLineOption assetDir = valued("asset-dir", "dir");
    const QCommandLineOption caDir = valued("ca-certificate-dir", "dir");
    const QCommandLineOption device = valued("emulate-device", "device");
    const QCommandLineOption gameDir = valued("game-dir", "dir");
    const QCommandLineOption notificationDir = valued("notification-dir", "dir");
    const QCommandLineOption serverUrl = valued("server-url", "url");
    const QCommandLineOption tryScore = valued("try-score", "score");

    QCommandLineParser parser;
    for (const QCommandLineOption* option : {&gameCount, &editMap, &fabricateMaps, &network, &help, &verbose,
             &valgrind, &listDevices, &saveAudio, &noEffects, &menus, &uptime, &speedUp, &assetDir, &caDir,
             &device, &gameDir, &notificationDir, &serverUrl, &tryScore})
        parser.addOption(*option);
    // Unknown options and a missing last value only stop the parser where they stand.
    (void)parser.parse(arguments);

    CommandLine line;
    line.increaseGameCount = parser.value(gameCount).toInt();
    line.editMap = parser.isSet(editMap);
    line.fabricateMaps = parser.isSet(fabricateMaps);
    line.network = parser.isSet(network);
    line.help = parser.isSet(help);
    line.verbose = parser.isSet(verbose);
    line.insideValgrind = parser.isSet(valgrind);
    line.listAudioDevices = parser.isSet(listDevices);
    line.saveAudioToDisk = parser.isSet(saveAudio);
    line.withoutSoundEffects = parser.isSet(noEffects);
    line.withMenus = parser.isSet(menus);
    line.increaseUptimeMinutes = parser.value(uptime).toFloat();
    line.prefaceSpeedUp = parser.isSet(speedUp) ? parser.value(speedUp).toFloat() : 1.0f;
    line.assetDirGiven = parser.isSet(assetDir);
    line.assetDir = parser.value(assetDir);
    line.caCertificateDir = parser.value(caDir);
    line.emulateDevice = parser.value(device);
    line.gameDir = parser.value(gameDir);
    line.notificationDir = parser.value(notificationDir);
    line.serverUrl = parser.value(serverUrl);
    line.tryScore = parser.value(tryScore);
    return line;
}

const char* CommandLine::usageFormat()
{
    return "Usage:\n"
           "\n"
           "%s <options>\n"
           "\n"
           "Available options:\n"
           "\n"
           "  --asset-dir <dirname>    Set the directory where assets are located\n"
           "  --edit-map               Sets the map to be editable all the time\n"
           "  --fabricate-maps         Fabricate maps for the default instruments\n"
           "  --game-dir <dirname>     Set the directory where games are located\n"
           "  --inside-valgrind        Tell the app that it is running inside Valgrind, so various timeouts "
           "can be increased\n"
           "  --list-audio-devices     List available audio devices\n"
           "  --network                Use the default server URL\n"
           "  --save-audio-to-disk     Turns on audio file saving\n"
           "  --server-url <url>       Sets the URL of the API server, for example \"tcp://127.0.0.1:6001\"\n"
           "  --verbose                Dump verbose debug info to terminal\n"
           "  --ca-certificate-dir <dirname>       Set the directory where extra CA certificates are loacted\n"
           "  --emulate-device <device>            Emulates the geometry of a given device\n"
           "  --increase-game-count <n>            Increases the game count, for test purposes\n"
           "  --increase-uptime-minutes <minutes>  Increases the uptime, for test purposes\n"
           "  --notification-dir <dirname>         Directory where notifications are saved\n"
           "  --preface-speed-up <factor>          Make the preface process run faster, for quicker testing\n"
           "  --try-score <scorefile>              Test drive a score\n"
           "\n";
}

QString CommandLine::usageText(const QString& program)
{
    return QString::fromUtf8(usageFormat()).replace(QStringLiteral("%s"), program);
}

bool CommandLine::wantsVerbose() const
{
    return verbose || !qEnvironmentVariableIsEmpty("KORVALE_VERBOSE");
}

QString CommandLine::resolveServerUrl(const QString& defaultUrl, bool developmentEnvironment) const
{
    QString url = serverUrl;
    if (!developmentEnvironment && url.isEmpty()) {
        url = defaultUrl;
        Basalt::Trace::info("Using server URL: %s", url.toUtf8().constData());
    }
    if (network)
        url = defaultUrl;
    return url;
}

void enableVerboseTracing()
{
    std::shared_ptr<Basalt::SeverityFilter> severity;
    for (const auto& [key, filter] : Basalt::Trace::filters()) {
        severity = std::dynamic_pointer_cast<Basalt::SeverityFilter>(filter);
        if (severity)
            break;
    }
    if (!severity) {
        severity = std::make_shared<Basalt::SeverityFilter>();
        Basalt::Trace::addFilter(severity);
    }
    severity->setMinimumLevel(Basalt::Trace::Debug);
}

} // namespace KorvaleLauncher

#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <QString>
#include <QStringList>

namespace KorvaleLauncher {

// The program's own options, read once at start-up. Options the parser does not know, and a value
// missing at the end, leave the rest as parsed: start-up goes on either way.
struct KORVALELAUNCHER_EXPORT CommandLine
{
    int increaseGameCount = 0;
    bool editMap = false;
    bool fabricateMaps = false;
    bool network = false;
    bool help = false;
    bool verbose = false;
    bool insideValgrind = false;
    bool listAudioDevices = false;
    bool saveAudioToDisk = false;
    bool withoutSoundEffects = false;
    bool withMenus = false;
    float increaseUptimeMinutes = 0.0f;
    // 1 when absent, 0 when given but not a number.
    float prefaceSpeedUp = 1.0f;
    bool assetDirGiven = false;
    QString assetDir;
    QString caCertificateDir;
    QString emulateDevice;
    QString gameDir;
    QString notificationDir;
    QString serverUrl;
    QString tryScore;

    // The arguments as QCoreApplication::arguments() gives them, the program first.
    static CommandLine parse(const QStringList& arguments);

    // The text printed for --help; "%s" stands for the program as started.
    static const char* usageFormat();
    static QString usageText(const QString& program);

    // Verbose tracing is asked for by --verbose or a non-empty KORVALE_VERBOSE.
    bool wantsVerbose() const;

    // The server address the window is given: the --server-url value; outside a development
    // environment an empty one becomes the default, and --network always does.
    QString resolveServerUrl(const QString& defaultUrl, bool developmentEnvironment) const;
};

// Lowers the installed severity filter (or a new one) to let every line through.
KORVALELAUNCHER_EXPORT void enableVerboseTracing();

} // namespace KorvaleLauncher

#include <KorvaleLauncher/LogFiles.h>

#include <Basalt/StdFilter.h>
#include <Basalt/Trace.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace KorvaleLauncher {

QString LogFiles::path(const QString& directory, int number)
{
    return QStringLiteral("%1/app-log-%2.txt").arg(directory).arg(number);
}

bool LogFiles::isLogName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^app-log-[1-5]\\.txt$"));
    return pattern.match(fileName).hasMatch();
}

QString LogFiles::choose(const QString& directory)
{
    QString oldest;
    QDateTime oldestTime;
    for (int number = 1; number <= count; ++number) {
        const QString candidate = path(directory, number);
        const QFileInfo info(candidate);
        if (!info.exists())
            return candidate;
        const QDateTime modified = info.lastModified();
        if (oldest.isEmpty() || modified < oldestTime) {
            oldest = candidate;
            oldestTime = modified;
        }
    }
    return oldest;
}

void LogFiles::start(const QString& path)
{
    Basalt::Trace::info("Log file location: %s", path.toUtf8().constData());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    // The file only: standard error already has the writer made at initialisation.
    auto filter = std::make_shared<Basalt::StdFilter>(false);
    if (filter->setTraceFile(path))
        Basalt::Trace::addFilter(filter, 1.0f);
}

} // namespace KorvaleLauncher

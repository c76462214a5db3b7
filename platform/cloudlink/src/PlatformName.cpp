/*
 * Picks the name at compile time from Qt's platform macros; only the last branch asks at run time.
 */
#include <KorvProtocol/PlatformName.h>

#include <QSysInfo>

namespace KorvProtocol {

QString platformName()
{
#if defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QSysInfo::productType();
#endif
}

} // namespace KorvProtocol

/*
 * Tells at compile time whether the target is Android or iOS, and answers both platforms' asset
 * preparation calls, which only log a warning when told they run on mobile and report success
 * either way.
 */
#include <Playfield/AndroidSetup.h>
#include <Playfield/IOSSetup.h>
#include <Playfield/SystemInformation.h>

#include <Basalt/Trace.h>

#include <QtGlobal>

using Basalt::Trace;

namespace Playfield {

bool SystemInformation::isMobile()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

bool AndroidSetup::prepareAssets(bool mobile)
{
    if (mobile)
        Trace::warning("AndroidSetup::prepareAssets # This build carries no Android assets to unpack");
    return true;
}

bool IOSSetup::prepareAssets(bool mobile)
{
    if (mobile)
        Trace::warning("IOSSetup::prepareAssets # This build carries no iOS assets to copy");
    return true;
}

} // namespace Playfield

#pragma once

#include <KorvCore/korvcore_export.h>

#include <QString>

namespace KorvCore {

// A version is one integer: major * 1,000,000 + minor * 10,000 + build, minor 0 to 99 and build 0 to
// 9999, so that versions compare as plain numbers. 2.1.0 is 2010000.

// The program's version: the environment's KORVALE_VERSION ("major.minor.build") when it holds a
// usable value, else the built-in version. The environment is read at every call; a bad value is
// traced and ignored.
KORVCORE_EXPORT int korvaleVersionInt();

// Packs the three numbers without checking their ranges; results beyond 32 bits wrap.
KORVCORE_EXPORT int versionInt(int major, int minor, int build);

// "major.minor.build" of a version integer.
KORVCORE_EXPORT QString versionString(int version);
KORVCORE_EXPORT QString versionString(int major, int minor, int build);

} // namespace KorvCore

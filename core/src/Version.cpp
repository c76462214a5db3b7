/*
 * Converts versions between text, three numbers and one packed integer. A version from the
 * environment must pass three checks in turn, the number of parts, the parsing and the ranges, and
 * the first that fails is traced and gives the built-in version.
 */
#include <KorvCore/Version.h>

#include <Basalt/Trace.h>

#include <QProcessEnvironment>
#include <QStringList>

#include <cstdint>
#include <limits>

namespace KorvCore {

namespace {

constexpr int builtInVersion = 2010000;

// Computed in 64 bits so that a large major number is caught instead of overflowing.
std::int64_t packedVersion(std::int64_t major, std::int64_t minor, std::int64_t build)
{
    // For 3.12.45 this is (300 + 12) * 10000 + 45 = 3120045.
    return (major * 100 + minor) * 10000 + build;
}

// The limit on the packed value also caps the major number: 2147.48.3647 packs to 2147483647, the
// largest int, and 2147.48.3648 is refused.
bool inRange(int major, int minor, int build)
{
    return major >= 0 && minor >= 0 && minor < 100 && build >= 0 && build < 10000
        && packedVersion(major, minor, build) <= std::numeric_limits<int>::max();
}

} // namespace

int korvaleVersionInt()
{
    const QString value = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KORVALE_VERSION"));
    // An unset variable and an empty one look the same here, and neither is traced.
    if (value.isEmpty())
        return builtInVersion;

    const QByteArray text = value.toUtf8();
    // Empty parts are kept, so "2..1" has three parts and fails at the parsing below, while "2.1"
    // fails the count.
    const QStringList parts = value.split(QLatin1Char('.'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 3) {
        Basalt::Trace::error("korvaleVersionInt # KORVALE_VERSION should be in the format 'major.minor.build', got: %s",
            text.constData());
        return builtInVersion;
    }

    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // toInt also reports failure for a number that does not fit an int.
        numbers[i] = parts[i].toInt(&ok, 10);
        if (!ok) {
            Basalt::Trace::error("korvaleVersionInt # Invalid KORVALE_VERSION format: %s", text.constData());
            return builtInVersion;
        }
    }

    const int major = numbers[0];
    const int minor = numbers[1];
    const int build = numbers[2];
    if (!inRange(major, minor, build)) {
        Basalt::Trace::error("korvaleVersionInt # KORVALE_VERSION out of range: %s (need 0 <= minor < 100, 0 <= build "
                             "< 10000, major >= 0)",
            text.constData());
        return builtInVersion;
    }
    return static_cast<int>(packedVersion(major, minor, build));
}

int versionInt(int major, int minor, int build)
{
    // The narrowing wraps modulo 2^32 (defined since C++20), where int arithmetic would overflow.
    return static_cast<int>(
        static_cast<std::int64_t>(major) * 1000000 + static_cast<std::int64_t>(minor) * 10000 + build);
}

QString versionString(int version)
{
    // For 3120045 the parts are 3, then 312 % 100 = 12, then 45.
    return versionString(version / 1000000, (version / 10000) % 100, version % 10000);
}

QString versionString(int major, int minor, int build)
{
    return QString::asprintf("%d.%d.%d", major, minor, build);
}

} // namespace KorvCore

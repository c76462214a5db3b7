#pragma once

#include <Widgetry/widgetry_export.h>

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace Widgetry {

// A moment of the wall clock together with the offset of the local time zone it was taken in, so a
// stored record can show the time the player saw and still be compared in UTC.
class WIDGETRY_EXPORT TimeStampTimeZone
{
public:
    TimeStampTimeZone() = default;
    TimeStampTimeZone(std::int64_t utcMilliseconds, int offsetSeconds);

    static TimeStampTimeZone getCurrentTimeStampTimeZone();
    // Reads the text of toString(); an unreadable text gives an invalid (zero) value.
    static TimeStampTimeZone fromString(const QString& text);

    bool isValid() const { return m_utcMilliseconds != 0; }
    std::int64_t utcMilliseconds() const { return m_utcMilliseconds; }
    int offsetSeconds() const { return m_offsetSeconds; }

    QDateTime toUtc() const;
    QDateTime toLocal() const;
    // ISO 8601 with milliseconds and the offset, "2026-03-03T14:05:09.250+01:00"; empty when invalid.
    QString toString() const;

    bool operator==(const TimeStampTimeZone& other) const = default;

private:
    std::int64_t m_utcMilliseconds = 0;
    int m_offsetSeconds = 0;
};

} // namespace Widgetry

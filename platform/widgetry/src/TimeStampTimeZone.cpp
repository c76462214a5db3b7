/*
 * Holds an instant as UTC milliseconds together with the UTC offset in force for it, and converts
 * the pair to and from ISO text. Because the offset is stored, the text keeps its own wall-clock
 * time on a machine in another zone.
 */
#include <Widgetry/TimeStampTimeZone.h>

#include <QTimeZone>

namespace Widgetry {

TimeStampTimeZone::TimeStampTimeZone(std::int64_t utcMilliseconds, int offsetSeconds)
    : m_utcMilliseconds(utcMilliseconds)
    , m_offsetSeconds(offsetSeconds)
{ }

TimeStampTimeZone TimeStampTimeZone::getCurrentTimeStampTimeZone()
{
    const QDateTime now = QDateTime::currentDateTime();
    return TimeStampTimeZone(now.toMSecsSinceEpoch(), now.offsetFromUtc());
}

TimeStampTimeZone TimeStampTimeZone::fromString(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return {};
    return TimeStampTimeZone(parsed.toMSecsSinceEpoch(), parsed.offsetFromUtc());
}

QDateTime TimeStampTimeZone::toUtc() const
{
    return QDateTime::fromMSecsSinceEpoch(m_utcMilliseconds, QTimeZone::utc());
}

QDateTime TimeStampTimeZone::toLocal() const
{
    // Instant 0 with an offset of 3600 reads 01:00 here and 00:00 from toUtc().
    return QDateTime::fromMSecsSinceEpoch(m_utcMilliseconds, QTimeZone(m_offsetSeconds));
}

QString TimeStampTimeZone::toString() const
{
    if (!isValid())
        return {};
    return toLocal().toString(Qt::ISODateWithMs);
}

} // namespace Widgetry

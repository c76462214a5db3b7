#pragma once

#include <QDomElement>
#include <QString>

#include <cmath>

namespace Scorebase {

// Numbers as a score writes them. Blanks around a number are allowed; a number that is not finite
// counts as no number.
inline bool readInt(const QString& text, int& value)
{
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok);
    if (ok)
        value = parsed;
    return ok;
}

inline bool readNumber(const QString& text, double& value)
{
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

inline bool readNumber(const QString& text, float& value)
{
    double parsed = 0.0;
    if (!readNumber(text, parsed) || std::fabs(parsed) > 3.0e38)
        return false;
    value = float(parsed);
    return true;
}

inline QString childText(const QDomElement& parent, const QString& tag)
{
    return parent.firstChildElement(tag).text();
}

} // namespace Scorebase

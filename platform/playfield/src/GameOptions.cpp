/*
 * Guards the speed factor against unusable values and names hearken types as text.
 */
#include <Playfield/GameOptions.h>

#include <Basalt/Trace.h>

#include <cmath>

using Basalt::Trace;

namespace Playfield {

bool GameOptions::setSpeedFactor(float factor)
{
    // NaN and infinity fail the first test, zero and negatives the second: 0.5 is stored, while 0
    // leaves the old factor in place.
    if (!std::isfinite(factor) || factor <= 0.0f) {
        Trace::error(
            "GameOptions::setSpeedFactor # Refused speed factor %f, keeping %f", double(factor), double(m_speedFactor));
        return false;
    }
    m_speedFactor = factor;
    return true;
}

QString hearkenTypeToString(HearkenType type)
{
    switch (type) {
    case 0:
        return QStringLiteral("real");
    case 1:
        return QStringLiteral("fake");
    case 2:
        return QStringLiteral("fake-rotating-errors");
    }
    return QStringLiteral("unknown (%1)").arg(type);
}

} // namespace Playfield

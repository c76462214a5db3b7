#pragma once

#include <Playfield/playfield_export.h>

#include <QString>

namespace Playfield {

// Which score matcher a game listens with: 0 the real one, 1 a fake that plays the score perfectly,
// 2 the fake with errors rotated in.
using HearkenType = int;

// "real", "fake", "fake-rotating-errors"; "unknown (n)" for any other value.
PLAYFIELD_EXPORT QString hearkenTypeToString(HearkenType type);

} // namespace Playfield

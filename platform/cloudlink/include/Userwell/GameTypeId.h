#pragma once

#include <QByteArray>

namespace Userwell {

// Names a kind of game; the game-widget factory registry files factories under it.
using GameTypeId = QByteArray;

} // namespace Userwell

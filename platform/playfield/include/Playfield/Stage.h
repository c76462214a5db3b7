#pragma once

namespace Playfield {

// The stage of a game: 0 count-in, 1 play, 2 finished.
using Stage = int;

} // namespace Playfield

#pragma once

#include <Playfield/playfield_export.h>

namespace Playfield {

class GameplayContext;

// Files a played game when it hands its record back (gameRecordReady): one row in the results
// database (exercise id, title, instrument, UTC date, points, maximum, interrupted) and the play
// counters (one game, its minutes). GUI thread.
class PLAYFIELD_EXPORT GameRecorder
{
public:
    GameRecorder() = delete;

    // False, traced, when the row could not be written (the counters are then left too).
    [[nodiscard]] static bool recordGame(const GameplayContext& context, int maximumPoints);
};

} // namespace Playfield

#pragma once

#include <Playfield/playfield_export.h>

namespace Playfield {

// The play counters: minutes played and games played, kept in the results database so that they
// survive a rebuild of the user data. The start-up may raise them for tests. GUI thread.
class PLAYFIELD_EXPORT NotificationEngine
{
public:
    NotificationEngine() = delete;

    // A value that is not above 0 changes nothing.
    static void increaseUpTimeMinutes(float minutes);
    static void increaseGameCount(int games);

    static double upTimeMinutes();
    static int gameCount();
};

} // namespace Playfield

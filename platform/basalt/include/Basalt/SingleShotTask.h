#pragma once

#include <Basalt/basalt_export.h>

#include <functional>

namespace Basalt {

// Runs one function off the calling thread, on a pool of its own so that long tasks (saving
// frames, start-up preparations) do not hold up the analysis jobs. An exception escaping the
// function is traced.
class BASALT_EXPORT SingleShotTask
{
public:
    static void run(std::function<void()> task);

    // Blocks until every task started so far has ended (tests, shutdown).
    static void waitForAll();
};

} // namespace Basalt

#pragma once

#include <KorvCore/korvcore_export.h>

namespace KorvCore {

// What the process knows about how it runs. Under Valgrind everything is many times slower, so
// waits with time-outs stretch them.
class KORVCORE_EXPORT ExecutionEnvironment
{
public:
    ExecutionEnvironment() = delete;

    static bool insideValgrind();
    // The start-up code sets it from the command line before any wait runs.
    static void setInsideValgrind(bool inside);
};

} // namespace KorvCore

#pragma once

#include <Signalry/signalry_export.h>

#include <cstdio>

namespace Signalry {

// Helpers around the sound system's devices.
class SIGNALRY_EXPORT AudioLoopUtils
{
public:
    // Prints every audio device the sound system reports (id, name, channels, rates, defaults) to
    // out. True whenever the sound system answered, even with no device; false, traced, when it
    // could not be asked.
    [[nodiscard]] static bool listDevices(FILE* out = stdout);
};

} // namespace Signalry

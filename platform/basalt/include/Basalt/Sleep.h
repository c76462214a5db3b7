#pragma once

#include <Basalt/basalt_export.h>

namespace Basalt {

// Blocks the calling thread; a value of 0 or less returns at once.
BASALT_EXPORT void sleep(int milliseconds);

} // namespace Basalt

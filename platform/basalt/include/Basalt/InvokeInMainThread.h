#pragma once

#include <Basalt/basalt_export.h>

#include <functional>

namespace Basalt {

// Posts a function to the GUI thread's event loop; it runs later, after the caller returned. Without
// an application object nothing can run it: the call is traced and dropped, and false returned.
[[nodiscard]] BASALT_EXPORT bool invokeInMainThread(std::function<void()> function);

} // namespace Basalt

#pragma once

#include <Cloudlink/cloudlink_export.h>

#include <QString>

namespace KorvProtocol {

// The operating system the program runs on, for the start-up banner: "linux", "windows", "macos", or
// Qt's own product type for any other.
CLOUDLINK_EXPORT QString platformName();

} // namespace KorvProtocol

#pragma once

#include <Playfield/playfield_export.h>

namespace Playfield {

// What kind of device the program runs on.
class PLAYFIELD_EXPORT SystemInformation
{
public:
    SystemInformation() = delete;

    // A phone or tablet (Android, iOS); false on the desktop systems this program is built for.
    static bool isMobile();
};

} // namespace Playfield

#pragma once

#include <Playfield/playfield_export.h>

namespace Playfield {

// Copies the assets of an iOS bundle into the asset folder. The desktop program has its assets in
// place, so there is nothing to prepare: prepareAssets returns true at once when not mobile.
class PLAYFIELD_EXPORT IOSSetup
{
public:
    [[nodiscard]] bool prepareAssets(bool mobile);
};

} // namespace Playfield

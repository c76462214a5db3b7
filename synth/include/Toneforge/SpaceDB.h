#pragma once

#include <Toneforge/SpaceId.h>
#include <Toneforge/toneforge_export.h>

#include <functional>
#include <memory>

namespace Toneforge {

class SpaceEngine;

// Space engines by name. The library registers "mono" and "stereo" (width 0.3) when it loads; the
// registry is filled before any code of the system runs and needs no lock afterwards.
class TONEFORGE_EXPORT SpaceDB
{
public:
    using Factory = std::function<std::shared_ptr<SpaceEngine>()>;

    // Replaces a factory stored under the id before.
    static void addFactory(Factory factory, const SpaceId& id);
    // A new engine, or null for an id without a factory.
    static std::shared_ptr<SpaceEngine> create(const SpaceId& id);
};

} // namespace Toneforge

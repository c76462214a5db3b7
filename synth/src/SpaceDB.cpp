/*
 * Keeps a registry from space id to factory, filled with "mono" and "stereo" during static
 * initialization, and calls the matching factory when an engine is requested; an unknown id or an
 * empty factory gives null.
 */
#include <Toneforge/SpaceDB.h>

#include <Toneforge/MonoSpace.h>
#include <Toneforge/StereoSpace.h>

#include <map>

namespace Toneforge {

namespace {

std::map<SpaceId, SpaceDB::Factory>& spaceRegistry()
{
    // Created on first use, so addFactory works during static initialization whatever the order.
    static std::map<SpaceId, SpaceDB::Factory> factories;
    return factories;
}

const bool spacesRegistered = [] {
    SpaceDB::addFactory([] { return std::make_shared<MonoSpace>(); }, SpaceId("mono"));
    SpaceDB::addFactory([] { return std::make_shared<StereoSpace>(0.3f); }, SpaceId("stereo"));
    return true;
}();

} // namespace

void SpaceDB::addFactory(Factory factory, const SpaceId& id)
{
    spaceRegistry()[id] = std::move(factory);
}

std::shared_ptr<SpaceEngine> SpaceDB::create(const SpaceId& id)
{
    const auto& registry = spaceRegistry();
    const auto found = registry.find(id);
    if (found == registry.end() || !found->second)
        return nullptr;
    return found->second();
}

} // namespace Toneforge

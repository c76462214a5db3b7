#include <ToneforgeUI/LayerUIPlugin.h>

#include <Toneforge/LayerDefinition.h>

#include <cstring>

namespace ToneforgeUI {

namespace {

// Each library that sees a type may carry its own record of it; the names are the same. GCC marks
// names that are only unique within one library with a leading '*', which is no part of the name.
bool sameType(const std::type_info& a, const std::type_info& b)
{
    const char* nameA = a.name();
    const char* nameB = b.name();
    if (*nameA == '*')
        ++nameA;
    if (*nameB == '*')
        ++nameB;
    return std::strcmp(nameA, nameB) == 0;
}

} // namespace

LayerUIPlugin::LayerUIPlugin(const std::type_info& type, std::function<LayerUI*()> factory)
    : m_type(&type)
    , m_factory(std::move(factory))
{
    registry().push_back(this);
}

LayerUIPlugin::LayerUIPlugin(const LayerUIPlugin& other) = default;
LayerUIPlugin::LayerUIPlugin(LayerUIPlugin&& other) = default;

// The entry stays in the registry: registrations are permanent.
LayerUIPlugin::~LayerUIPlugin() = default;

LayerUI* LayerUIPlugin::createLayerUI() const
{
    return m_factory();
}

LayerUIPlugin* LayerUIPlugin::find(const std::type_info& type)
{
    for (LayerUIPlugin* plugin : registry()) {
        if (sameType(*plugin->m_type, type))
            return plugin;
    }
    return nullptr;
}

LayerUIPlugin* LayerUIPlugin::find(const Toneforge::LayerDefinition& definition)
{
    return find(typeid(definition));
}

std::vector<LayerUIPlugin*>& LayerUIPlugin::registry()
{
    static std::vector<LayerUIPlugin*> plugins;
    return plugins;
}

} // namespace ToneforgeUI

/*
 * Keeps one process-wide list of layer plugins, each tying a definition class to an id, a name and
 * a factory. Constructing a plugin enters its address in the list; lookups by id or by a
 * definition's class then scan it in order.
 */
#include <Toneforge/LayerPlugin.h>

#include <Toneforge/LayerDefinition.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>

namespace Toneforge {

namespace {

// Filled while the libraries load, read without a lock afterwards, never emptied.
std::vector<LayerPlugin*>& registry()
{
    // A local static is built on first use, so plugins constructed during static initialisation
    // find it ready.
    static std::vector<LayerPlugin*> plugins;
    return plugins;
}

} // namespace

LayerPlugin::LayerPlugin(const std::type_info& definitionType, Factory factory, const char* id, const QString& name)
    : m_definitionType(&definitionType)
    , m_factory(std::move(factory))
    , m_id(id)
    , m_name(name)
{
    // The first plugin with an id wins; a later one is constructed but stays out of the list.
    if (find(m_id)) {
        Basalt::Trace::error("LayerPlugin::LayerPlugin # id \"%s\" is already present", m_id.c_str());
        return;
    }
    // The list stores the bare address, so a registered plugin has to outlive the lookups. Copies
    // and moved-to objects are not entered.
    registry().push_back(this);
}

LayerPlugin::LayerPlugin(const LayerPlugin& other) = default;

LayerPlugin::LayerPlugin(LayerPlugin&& other) = default;

LayerPlugin::~LayerPlugin() = default;

std::shared_ptr<LayerDefinition> LayerPlugin::createLayer() const
{
    if (!m_factory)
        return nullptr;
    return m_factory();
}

LayerPlugin* LayerPlugin::find(const LayerPluginId& id)
{
    for (LayerPlugin* plugin : registry()) {
        if (plugin->m_id == id)
            return plugin;
    }
    return nullptr;
}

LayerPlugin* LayerPlugin::find(const LayerDefinition* definition)
{
    if (!definition)
        return nullptr;
    // Compares the exact class: a subclass of a registered definition does not match.
    const std::type_info& type = typeid(*definition);
    for (LayerPlugin* plugin : registry()) {
        if (*plugin->m_definitionType == type)
            return plugin;
    }
    Basalt::Trace::error("LayerPlugin::find # Could not find list item for %s (%d items)",
        Basalt::demangle(type.name()).constData(), int(registry().size()));
    return nullptr;
}

LayerPluginId LayerPlugin::id(const LayerDefinition* definition)
{
    const LayerPlugin* plugin = find(definition);
    return plugin ? plugin->m_id : LayerPluginId();
}

QString LayerPlugin::name(const LayerDefinition* definition)
{
    const LayerPlugin* plugin = find(definition);
    return plugin ? plugin->m_name : QString();
}

std::vector<LayerPlugin*> LayerPlugin::plugins()
{
    return registry();
}

} // namespace Toneforge

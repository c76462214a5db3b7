#pragma once

#include <Toneforge/LayerPluginId.h>
#include <Toneforge/toneforge_export.h>

#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace Toneforge {

class LayerDefinition;

// One entry of the layer plug-in registry. A layer library registers each of its types with a
// static object, constructed while the library loads:
//
//     static LayerPlugin equalizerPlugin(typeid(Equalizer::Definition),
//         [] { return std::make_shared<Equalizer::Definition>(); }, "core.Equalizer", "Equalizer");
//
// The object must outlive every use of the registry (a static does); its destructor does not
// unregister it. The first registration of an id wins; later ones are refused with an error trace.
class TONEFORGE_EXPORT LayerPlugin
{
public:
    using Factory = std::function<std::shared_ptr<LayerDefinition>()>;

    // An id of 40 characters or more is registered as an empty id.
    LayerPlugin(const std::type_info& definitionType, Factory factory, const char* id, const QString& name);
    // Copies are not registered.
    LayerPlugin(const LayerPlugin& other);
    LayerPlugin(LayerPlugin&& other);
    ~LayerPlugin();

    const LayerPluginId& id() const { return m_id; }
    // The display name the editor shows.
    QString name() const { return m_name; }
    const std::type_info& definitionType() const { return *m_definitionType; }
    // A new definition with default parameters; null when the factory is empty.
    std::shared_ptr<LayerDefinition> createLayer() const;

    static LayerPlugin* find(const LayerPluginId& id);
    // By the exact dynamic type of the definition; a subclass of a registered class is not found.
    static LayerPlugin* find(const LayerDefinition* definition);
    static LayerPluginId id(const LayerDefinition* definition);
    static QString name(const LayerDefinition* definition);
    // The registry in registration order.
    static std::vector<LayerPlugin*> plugins();

private:
    const std::type_info* m_definitionType;
    Factory m_factory;
    LayerPluginId m_id;
    QString m_name;
};

} // namespace Toneforge

#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <functional>
#include <typeinfo>
#include <vector>

namespace Toneforge {
class LayerDefinition;
}

namespace ToneforgeUI {

class LayerUI;

// One entry of the process-wide registry of layer editors: the layer definition type it edits and
// a factory of its editor. An editor library registers each of its editors with a static object,
// constructed while the library loads; registrations are permanent (the destructor leaves the entry
// in the registry), so such a library stays loaded while editors are made.
class TONEFORGEUI_EXPORT LayerUIPlugin
{
public:
    LayerUIPlugin(const std::type_info& type, std::function<LayerUI*()> factory);
    // Copies are not registered.
    LayerUIPlugin(const LayerUIPlugin& other);
    LayerUIPlugin(LayerUIPlugin&& other);
    ~LayerUIPlugin();

    const std::type_info& type() const { return *m_type; }
    // A new editor without parent. The factory must not be empty.
    LayerUI* createLayerUI() const;

    // The first entry registered for the type. Types are compared by name, so that a type seen from
    // several libraries, each with its own copy of the type's record, is found.
    static LayerUIPlugin* find(const std::type_info& type);
    // By the definition's dynamic type.
    static LayerUIPlugin* find(const Toneforge::LayerDefinition& definition);

private:
    static std::vector<LayerUIPlugin*>& registry();

    const std::type_info* m_type;
    std::function<LayerUI*()> m_factory;
};

} // namespace ToneforgeUI

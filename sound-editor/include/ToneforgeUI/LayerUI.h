#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <QWidget>

#include <memory>

namespace Toneforge {
class LayerDefinition;
}

namespace ToneforgeUI {

// The editor widget of one layer of a sound. Each layer type's editor derives from it and is found
// through the registry of LayerUIPlugin; createUI() makes the editor for a definition, or a
// placeholder for a type without one.
class TONEFORGEUI_EXPORT LayerUI : public QWidget
{
    Q_OBJECT

public:
    explicit LayerUI(QWidget* parent = nullptr);
    ~LayerUI() override;

    // The editor for the definition, without parent (the caller owns it); null, traced, for a null
    // definition, a factory that makes nothing or an editor that refuses the definition.
    [[nodiscard]] static LayerUI* createUI(std::shared_ptr<Toneforge::LayerDefinition> definition);

    // False, and the definition not taken, when the editor cannot edit it.
    [[nodiscard]] bool setLayerDefinition(std::shared_ptr<Toneforge::LayerDefinition> definition)
    {
        return setLayerDefinitionInternal(std::move(definition));
    }

protected:
    // False when the definition is not of the editor's type.
    [[nodiscard]] virtual bool setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition) = 0;
};

} // namespace ToneforgeUI

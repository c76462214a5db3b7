/*
 * Makes the editor widget for a layer: a plug-in registered for the layer's dynamic type supplies
 * it, or else a placeholder does, and the widget then receives the definition. The caller gets
 * null if there is no definition, the plug-in's factory makes nothing or the widget refuses the
 * definition.
 */
#include <ToneforgeUI/LayerUI.h>

#include <ToneforgeUI/LayerUIPlaceholder.h>
#include <ToneforgeUI/LayerUIPlugin.h>

#include <Toneforge/LayerDefinition.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>

namespace ToneforgeUI {

LayerUI::LayerUI(QWidget* parent)
    : QWidget(parent)
{
}

LayerUI::~LayerUI() = default;

LayerUI* LayerUI::createUI(std::shared_ptr<Toneforge::LayerDefinition> definition)
{
    if (!definition) {
        Basalt::Trace::error("LayerUI::createUI # No definition to make a widget for");
        return nullptr;
    }
    LayerUI* ui = nullptr;
    if (const LayerUIPlugin* plugin = LayerUIPlugin::find(*definition)) {
        ui = plugin->createLayerUI();
    } else {
        Basalt::Trace::debug("LayerUI::createUI no plugin for %s", Basalt::typeName(*definition).constData());
        ui = new LayerUIPlaceholder;
    }
    if (!ui) {
        Basalt::Trace::error("LayerUI::createUI # NULL layerUI");
        return nullptr;
    }
    if (!ui->setLayerDefinitionInternal(std::move(definition))) {
        Basalt::Trace::error("LayerUI::createUI # Could not not set layer in %s", Basalt::typeName(*ui).constData());
        // Nobody else has been given the widget yet, so it is deleted here.
        delete ui;
        return nullptr;
    }
    return ui;
}

} // namespace ToneforgeUI

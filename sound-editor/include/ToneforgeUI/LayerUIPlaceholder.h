#pragma once

#include <ToneforgeUI/LayerUI.h>
#include <ToneforgeUI/toneforgeui_export.h>

class QLabel;

namespace ToneforgeUI {

// Stands in the editor column for a layer type that has no editor of its own: a label naming the
// type.
class TONEFORGEUI_EXPORT LayerUIPlaceholder : public LayerUI
{
public:
    LayerUIPlaceholder();
    ~LayerUIPlaceholder() override;

    QString text() const;

protected:
    // Takes any definition.
    [[nodiscard]] bool setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition) override;

private:
    std::shared_ptr<Toneforge::LayerDefinition> m_definition;
    QLabel* m_label;
};

} // namespace ToneforgeUI

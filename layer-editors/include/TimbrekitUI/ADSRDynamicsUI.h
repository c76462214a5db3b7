#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

#include <ToneforgeUI/LayerUI.h>

#include <Timbrekit/ADSRDynamics.h>

#include <memory>

class QVBoxLayout;

namespace TimbrekitUI {

class ADSRGraph;

// The editor of an envelope layer: one graph of its control points.
class TIMBREKITUI_EXPORT ADSRDynamicsUI : public ToneforgeUI::LayerUI
{
    Q_OBJECT

public:
    // Not shown by itself: it is a row of its host's column.
    ADSRDynamicsUI();
    ~ADSRDynamicsUI() override;

    // False, without a graph, for a definition of another type; each accepted one gets a new graph.
    [[nodiscard]] bool setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition) override;
    int heightForWidth(int width) const override;

    ADSRGraph* graph() const { return m_graph; }

private:
    std::shared_ptr<Timbrekit::ADSRDynamics::Definition> m_definition;
    QVBoxLayout* m_layout;
    ADSRGraph* m_graph = nullptr;
};

} // namespace TimbrekitUI

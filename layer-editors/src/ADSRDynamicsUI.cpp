/*
 * Hosts the envelope graph of one layer: each accepted definition gets a graph of its own, built
 * anew and put into the vertical layout.
 */
#include <TimbrekitUI/ADSRDynamicsUI.h>

#include <TimbrekitUI/ADSRGraph.h>

#include <QVBoxLayout>

namespace TimbrekitUI {

ADSRDynamicsUI::ADSRDynamicsUI()
    : m_layout(new QVBoxLayout(this))
{
    setMinimumSize(200, 200);
}

ADSRDynamicsUI::~ADSRDynamicsUI() = default;

bool ADSRDynamicsUI::setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition)
{
    m_definition = std::dynamic_pointer_cast<Timbrekit::ADSRDynamics::Definition>(definition);
    if (!m_definition)
        return false;
    // A deleted child leaves the layout by itself, so the new graph takes the old one's place.
    delete m_graph;
    m_graph = new ADSRGraph(m_definition, this);
    m_layout->addWidget(m_graph);
    return true;
}

int ADSRDynamicsUI::heightForWidth(int width) const
{
    return int(width * 0.5);
}

} // namespace TimbrekitUI

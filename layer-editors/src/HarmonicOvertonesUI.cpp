/*
 * Offers two editors of the same overtone definition on tabs. A tab is given the definition again
 * whenever it comes to the front, so it picks up what was changed on the other one. A new
 * definition goes at once to the current tab only.
 */
#include <TimbrekitUI/HarmonicOvertonesUI.h>

#include <TimbrekitUI/HarmonicOvertonesDetailsUI.h>
#include <TimbrekitUI/HarmonicOvertonesWizard.h>

#include <QTabWidget>
#include <QVBoxLayout>

namespace TimbrekitUI {

HarmonicOvertonesUI::HarmonicOvertonesUI()
    : m_tabs(new QTabWidget(this))
{
    // Adding the first tab already emits this signal, before the details widget exists; tabChanged
    // then returns early because no definition is set yet.
    connect(m_tabs, &QTabWidget::currentChanged, this, &HarmonicOvertonesUI::tabChanged);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    m_wizard = new HarmonicOvertonesWizard(m_tabs);
    connect(m_wizard, &HarmonicOvertonesWizard::activated, this, &HarmonicOvertonesUI::wizardActivated);
    m_tabs->addTab(m_wizard, "Wizard");
    m_details = new HarmonicOvertonesDetailsUI(m_tabs);
    m_tabs->addTab(m_details, "Details");
}

HarmonicOvertonesUI::~HarmonicOvertonesUI() = default;

bool HarmonicOvertonesUI::setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition)
{
    m_definition = std::dynamic_pointer_cast<Timbrekit::HarmonicOvertones::Definition>(definition);
    if (!m_definition)
        return false;
    tabChanged(m_tabs->currentIndex());
    return true;
}

void HarmonicOvertonesUI::tabChanged(int index)
{
    if (!m_definition)
        return;
    if (index == 0)
        m_wizard->init(m_definition);
    else if (index == 1)
        m_details->init(m_definition);
}

void HarmonicOvertonesUI::wizardActivated()
{
}

} // namespace TimbrekitUI

#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

#include <ToneforgeUI/LayerUI.h>

#include <Timbrekit/HarmonicOvertones.h>

#include <memory>

class QTabWidget;

namespace TimbrekitUI {

class HarmonicOvertonesDetailsUI;
class HarmonicOvertonesWizard;

// The editor of a harmonic-overtones layer: a "Wizard" tab whose Apply regenerates the overtone list
// from six parameters, and a "Details" tab with one bar per overtone. Each tab is loaded from the
// definition whenever it becomes the current one.
class TIMBREKITUI_EXPORT HarmonicOvertonesUI : public ToneforgeUI::LayerUI
{
    Q_OBJECT

public:
    HarmonicOvertonesUI();
    ~HarmonicOvertonesUI() override;

    [[nodiscard]] bool setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition) override;

    QTabWidget* tabs() const { return m_tabs; }
    HarmonicOvertonesWizard* wizard() const { return m_wizard; }
    HarmonicOvertonesDetailsUI* details() const { return m_details; }

public slots:
    void tabChanged(int index);
    // The details tab shows the new list the next time it becomes current.
    void wizardActivated();

private:
    std::shared_ptr<Timbrekit::HarmonicOvertones::Definition> m_definition;
    HarmonicOvertonesWizard* m_wizard;
    HarmonicOvertonesDetailsUI* m_details;
    QTabWidget* m_tabs;
};

} // namespace TimbrekitUI

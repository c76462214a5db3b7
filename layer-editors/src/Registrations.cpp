/*
 * Makes three layer editors available to ToneforgeUI. Each plugin object pairs the typeid of a
 * Timbrekit definition with a function that returns a new editor widget, so code holding a layer
 * definition can get its editor without naming the editor class.
 */
#include <TimbrekitUI/ADSRDynamicsUI.h>
#include <TimbrekitUI/Dummy.h>
#include <TimbrekitUI/HarmonicOvertonesUI.h>
#include <TimbrekitUI/OverToneDynamicsUI.h>

#include <ToneforgeUI/LayerUIPlugin.h>

#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneDynamics.h>

namespace TimbrekitUI {

Dummy::Dummy() = default;
Dummy& Dummy::operator=(const Dummy&) = default;
Dummy& Dummy::operator=(Dummy&&) = default;

namespace {

ToneforgeUI::LayerUI* createADSRDynamicsUI()
{
    return new ADSRDynamicsUI();
}

ToneforgeUI::LayerUI* createHarmonicOvertonesUI()
{
    return new HarmonicOvertonesUI();
}

ToneforgeUI::LayerUI* createOverToneDynamicsUI()
{
    return new OverToneDynamicsUI();
}

// Constructed while the library loads, in this order; the registry keeps them for good.
ToneforgeUI::LayerUIPlugin adsrDynamicsUIPlugin(typeid(Timbrekit::ADSRDynamics::Definition), &createADSRDynamicsUI);
ToneforgeUI::LayerUIPlugin harmonicOvertonesUIPlugin(
    typeid(Timbrekit::HarmonicOvertones::Definition), &createHarmonicOvertonesUI);
// The definition is spelled Overtone and its editor OverTone, so a case-sensitive search for one
// misses the other.
ToneforgeUI::LayerUIPlugin overtoneDynamicsUIPlugin(
    typeid(Timbrekit::OvertoneDynamics::Definition), &createOverToneDynamicsUI);

} // namespace

} // namespace TimbrekitUI

#include <TimbrekitUI/ADSRDynamicsUI.h>
#include <TimbrekitUI/Dummy.h>

#include <ToneforgeUI/LayerUIPlugin.h>

#include <Timbrekit/ADSRDynamics.h>

namespace TimbrekitUI {

Dummy::Dummy() = default;
Dummy& Dummy::operator=(const Dummy&) = default;
Dummy& Dummy::operator=(Dummy&&) = default;

namespace {

ToneforgeUI::LayerUI* createADSRDynamicsUI()
{
    return new ADSRDynamicsUI();
}

// Constructed while the library loads, in this order; the registry keeps them for good.
ToneforgeUI::LayerUIPlugin adsrDynamicsUIPlugin(typeid(Timbrekit::ADSRDynamics::Definition), &createADSRDynamicsUI);

} // namespace

} // namespace TimbrekitUI

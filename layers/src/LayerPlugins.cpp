// The layer types of this library, registered with the engine's plug-in registry while the library
// loads.
//
// The registry lists the types in the order they registered, and objects of one translation unit
// are constructed in the order they are defined (and destroyed in reverse when the library
// unloads). So every type registers here, in this one list, and the list is the order the registry
// shows, whatever order the linker puts the library's files in. A new type goes in at its place in
// the list; a registration object elsewhere would land at a place that depends on the link.

#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/Equalizer.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneAmplitudeRandomizer.h>
#include <Timbrekit/OvertoneDynamics.h>
#include <Timbrekit/OvertoneMemory.h>
#include <Timbrekit/OvertoneStretcher.h>
#include <Timbrekit/SilenceFrequencyBands.h>

#include <Toneforge/LayerPlugin.h>

#include <QString>

#include <memory>

namespace Timbrekit {

namespace {

using Toneforge::LayerPlugin;

// The factory of a type: a definition with the type's default parameters, owned by a shared
// pointer from the start, so that its createLayer can hand its layers a pointer to it.
template <class Definition>
std::shared_ptr<Toneforge::LayerDefinition> makeDefinition()
{
    return std::make_shared<Definition>();
}

LayerPlugin adsrDynamicsPlugin(typeid(ADSRDynamics::Definition), makeDefinition<ADSRDynamics::Definition>,
    "core.ADSRDynamics", QStringLiteral("ADSR Dynamics"));
LayerPlugin equalizerPlugin(typeid(Equalizer::Definition), makeDefinition<Equalizer::Definition>, "core.Equalizer",
    QStringLiteral("Equalizer"));
LayerPlugin harmonicOvertonesPlugin(typeid(HarmonicOvertones::Definition),
    makeDefinition<HarmonicOvertones::Definition>, "core.HarmonicOvertones", QStringLiteral("Harmonic Overtones"));
LayerPlugin overtoneAmplitudeRandomizerPlugin(typeid(OvertoneAmplitudeRandomizer::Definition),
    makeDefinition<OvertoneAmplitudeRandomizer::Definition>, "core.OvertoneAmplitudeRandomizer",
    QStringLiteral("Overtone Amplitude Randomizer"));
LayerPlugin overtoneDynamicsPlugin(typeid(OvertoneDynamics::Definition), makeDefinition<OvertoneDynamics::Definition>,
    "core.OvertoneDynamics", QStringLiteral("Overtone dynamics"));
LayerPlugin overtoneMemoryPlugin(typeid(OvertoneMemory::Definition), makeDefinition<OvertoneMemory::Definition>,
    "core.OvertoneMemory", QStringLiteral("Overtone memory (debug use only)"));
LayerPlugin overtoneStretcherPlugin(typeid(OvertoneStretcher::Definition),
    makeDefinition<OvertoneStretcher::Definition>, "core.OvertoneStretcher", QStringLiteral("Overtone Stretcher"));
LayerPlugin silenceFrequencyBandsPlugin(typeid(SilenceFrequencyBands::Definition),
    makeDefinition<SilenceFrequencyBands::Definition>, "core.SilenceFrequencyBands",
    QStringLiteral("Silence Frequency Bands"));

} // namespace

} // namespace Timbrekit

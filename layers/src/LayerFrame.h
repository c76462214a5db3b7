#pragma once

// What the layer types of this library share besides their base classes.

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/Voice.h>

#include <memory>

namespace Timbrekit {

// createLayer of a definition class nested in LayerType: a new layer that shares the definition.
// The definition must be owned by a shared pointer already, as the plug-in factories make it.
template <class LayerType>
std::shared_ptr<Toneforge::Layer> layerSharing(Toneforge::LayerDefinition& definition)
{
    auto layer = std::make_shared<LayerType>();
    layer->setDefinition(std::static_pointer_cast<typename LayerType::Definition>(definition.shared_from_this()));
    return layer;
}

// Multiplies the amplitude of every overtone of the voice by gain.
inline void scaleAmplitudes(Toneforge::Voice& voice, float gain)
{
    const size_t count = voice.overtoneCount();
    for (size_t i = 0; i < count; ++i)
        voice.overtoneParameters(i).amplitude *= gain;
}

} // namespace Timbrekit

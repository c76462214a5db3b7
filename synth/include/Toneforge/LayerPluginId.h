#pragma once

#include <Voicebook/StrId.h>

namespace Toneforge {

// Names a layer type in the plug-in registry and in instrument definition files, for example
// "core.Equalizer".
class LayerPluginId : public Voicebook::StrIdT<LayerPluginId>
{
public:
    using StrIdT::StrIdT;
};

static_assert(sizeof(LayerPluginId) == Voicebook::StrId::capacity);

} // namespace Toneforge

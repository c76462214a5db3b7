/*
 * Do-nothing bodies for a layer's preparation and note hooks; they ignore their arguments.
 */
#include <Toneforge/Layer.h>

namespace Toneforge {

Layer::~Layer() = default;

void Layer::prepareForOperation(Voice&, const Context&) { }

void Layer::noteOn(Voice&, const NoteOn&, const Context&) { }

void Layer::noteOff(Voice&, const NoteOff&, const Context&) { }

} // namespace Toneforge

/*
 * Gives these hooks empty bodies, so a decorator overrides just the stages of the Synthesizer's
 * work it wants to join.
 */
#include <Toneforge/SynthesizerDecorator.h>

namespace Toneforge {

SynthesizerDecorator::~SynthesizerDecorator() = default;

void SynthesizerDecorator::prepareForOperation(Synthesizer&) { }

void SynthesizerDecorator::control(Synthesizer&, std::shared_ptr<MusicEvent>) { }

void SynthesizerDecorator::prepareForCycle(Synthesizer&, int) { }

void SynthesizerDecorator::calculateCycle(Synthesizer&, float**) { }

} // namespace Toneforge

#pragma once

#include <Toneforge/toneforge_export.h>

#include <memory>

namespace Toneforge {

class MusicEvent;
class Synthesizer;

// Hooks that a synthesizer calls after its own work in each phase: operation start, every control
// event, cycle preparation and cycle calculation. calculateCycle sees the finished output and may
// change it. Every hook does nothing here; a decorator overrides the ones it needs.
//
// The event handed to control belongs to its producer, which overwrites it after the call: a
// decorator that wants to keep it copies it.
class TONEFORGE_EXPORT SynthesizerDecorator
{
public:
    SynthesizerDecorator() = default;
    SynthesizerDecorator(const SynthesizerDecorator&) = default;
    SynthesizerDecorator& operator=(const SynthesizerDecorator&) = default;
    virtual ~SynthesizerDecorator();

    virtual void prepareForOperation(Synthesizer& synthesizer);
    virtual void control(Synthesizer& synthesizer, std::shared_ptr<MusicEvent> event);
    virtual void prepareForCycle(Synthesizer& synthesizer, int frames);
    virtual void calculateCycle(Synthesizer& synthesizer, float** out);
};

} // namespace Toneforge

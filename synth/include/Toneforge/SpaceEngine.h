#pragma once

#include <Toneforge/toneforge_export.h>

#include <Patterns/NotCopyable.h>

namespace Toneforge {

class Context;
class Sound;

// The last step of a sound's sample: adds the current output of every overtone of every playing voice
// into the frame (left, right). Runs on the audio thread once per sample per sound, without locks;
// set the gain before playing.
class TONEFORGE_EXPORT SpaceEngine : private Patterns::NotCopyable
{
public:
    SpaceEngine() = default;
    virtual ~SpaceEngine();

    // Looks only at the sound's play list and skips voices that are no longer active.
    virtual void collect(float* frame, Sound& sound, const Context& context) = 0;
    // Audio thread: renders the sound's playing voices for a whole cycle and adds the result into left
    // and right (right may be left). The default steps every voice a sample at a time and collects
    // each sample; the built-in spaces render the cycle from arrays of partials instead.
    virtual void collectCycle(float* left, float* right, int frames, Sound& sound, const Context& context);

    float gain() const { return m_gain; }
    // A linear factor on everything the engine adds; not range-checked.
    void setGain(float gain) { m_gain = gain; }

protected:
    float m_gain = 1.0f;
};

} // namespace Toneforge

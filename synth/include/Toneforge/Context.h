#pragma once

#include <Toneforge/toneforge_export.h>

namespace Toneforge {

class Synthesizer;

// The few numbers every synthesis step needs. The whole engine runs at 44100 Hz with A4 = 440 Hz, so
// neither has a setter; the synthesizer sets the cycle length before each cycle and counts the
// note-ons it dispatches.
class TONEFORGE_EXPORT Context
{
public:
    Context() = default;

    float a4Ref() const { return m_a4Ref; }
    float sampleRate() const { return m_sampleRate; }
    int samplesPerCycle() const { return m_samplesPerCycle; }
    int noteOnCount() const { return m_noteOnCount; }

    float secondsPerCycle() const { return float(m_samplesPerCycle) / m_sampleRate; }

    // Whoever drives the cycles (the synthesizer, an offline renderer) sets the length of the next
    // one before preparing it.
    void setSamplesPerCycle(int frames) { m_samplesPerCycle = frames; }

private:
    friend class Synthesizer;

    void noteOnIncrement() { ++m_noteOnCount; }
    void prepareForOperation() { m_noteOnCount = 0; }

    float m_a4Ref = 440.0f;
    float m_sampleRate = 44100.0f;
    int m_samplesPerCycle = 32;
    int m_noteOnCount = 0;
};

} // namespace Toneforge

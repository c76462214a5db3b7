#pragma once

#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteNumber.h>
#include <Toneforge/toneforge_export.h>

namespace Toneforge {

// Stops the note of a key on a channel. Nothing checks the ranges of the values.
class TONEFORGE_EXPORT NoteOff : public MusicEvent
{
public:
    NoteOff(int channel, NoteNumber key, float velocity01);
    NoteOff(int channel, int key, float velocity01);
    NoteOff(const NoteOff&) = default;
    NoteOff& operator=(const NoteOff&) = default;
    ~NoteOff() override;

    Type type() const override { return NoteOffType; }

    NoteNumber noteNumber() const { return m_key; }
    // How fast the key was released, 0 to 1 by convention.
    float velocity01() const { return m_velocity01; }

private:
    NoteNumber m_key;
    float m_velocity01;
};

} // namespace Toneforge

/*
 * Builds note-off events; the constructor taking an int key wraps it in a NoteNumber and
 * delegates.
 */
#include <Toneforge/NoteOff.h>

namespace Toneforge {

NoteOff::NoteOff(int channel, NoteNumber key, float velocity01)
    : MusicEvent(channel)
    , m_key(key)
    , m_velocity01(velocity01)
{ }

NoteOff::NoteOff(int channel, int key, float velocity01)
    : NoteOff(channel, NoteNumber(key), velocity01)
{ }

NoteOff::~NoteOff() = default;

} // namespace Toneforge

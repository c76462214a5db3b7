#pragma once

namespace Toneforge {

// A MIDI note number: 69 is A4, the tuning reference, 60 middle C (C4). Any int may be stored; the
// type only says what the number means.
enum NoteNumber : int {};

} // namespace Toneforge

#pragma once

#include <Scorebase/NoteVisual.h>

#include <QString>

#include <cstdint>

namespace Scorebase {

// A note's colour names the string it is played on: the string of the nearest of four string
// colours, 0 when none is near (or for black).
uint8_t stringToNoteColor(const QString& colour);
// One of the four string colours as an ARGB value, or 0. The names "purple", "red", "orange" and
// "blue" stand for those colours.
NoteVisual::Color colorFromAttribute(const QString& colour);

} // namespace Scorebase

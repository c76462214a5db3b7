#pragma once

#include <Scorebase/NoteVisual.h>
#include <Scorebase/scorebase_export.h>

#include <cstdint>

namespace Scorebase {

// Where one note number is written on a staff and how it is spelled: a staff position in diatonic
// steps (a line and the space above it are two steps), the accidental that spells it and the
// accidental the key signature puts on its letter.
struct SCOREBASE_EXPORT KeyStep
{
    KeyStep() = default;
    KeyStep(int step, NoteVisual::Accidental accidental, NoteVisual::Accidental keyAccidental)
        : step(step)
        , accidental(accidental)
        , keyAccidental(keyAccidental)
    { }

    bool hasAccidental() const { return accidental != NoteVisual::AccidentalNone; }

    int32_t step = 0;
    NoteVisual::Accidental accidental = NoteVisual::AccidentalNone;
    NoteVisual::Accidental keyAccidental = NoteVisual::AccidentalNone;
};

} // namespace Scorebase

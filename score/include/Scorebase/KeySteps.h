#pragma once

#include <Scorebase/Clef.h>
#include <Scorebase/KeyStep.h>
#include <Scorebase/NoteVisual.h>
#include <Scorebase/scorebase_export.h>

#include <array>

namespace Scorebase {

// For one key signature and clef, the staff position and spelling of every MIDI note number.
// Step 0 is the reference note, usually the staff's bottom line.
class SCOREBASE_EXPORT KeySteps
{
public:
    static constexpr int noteCount = 128;

    // Keys beyond seven sharps or flats are treated as seven; a reference outside the note range
    // is taken as the nearest note.
    void calculateSteps(int fifths, int referenceKey);
    // The reference is the bottom line of `clef`, or when `clef2` is given, the second line from
    // the bottom of a staff in `clef2`.
    void calculateStepsFromClefs(int fifths, Clef clef, Clef clef2);
    void offsetAllSteps(int n);

    // The next note of the key's scale above `key`; 127 at the top of the range.
    int noteOnNextLine(int key) const;
    // The entry to draw `key` with. Preference -1 draws it as the flat of the natural note above,
    // 1 as the sharp of the natural note below, when that neighbour is a natural note; anything
    // else gives the key's own entry.
    KeyStep stepsForKey(int key, int preference) const;
    // The same with a flat for -1 and a sharp for 1.
    KeyStep stepsForKey(int key, NoteVisual::Accidental accidental) const;

private:
    int scaleLetterOf(int key) const;
    int scaleStepAboveLetter(int key, int letter) const;
    int nextLetterInTable(int key) const;

    std::array<KeyStep, noteCount> m_steps{};
};

} // namespace Scorebase

/*
 * Maps note numbers to staff steps and accidentals for one key signature and reference key.
 * calculateSteps fills the table m_steps, and the lookups read what it left there, so it has to
 * run before them. Steps count letters, seven to the octave, and are shifted so that the reference
 * key sits at 0. Note numbers from callers are clamped into the table with an error trace.
 */
#include <Scorebase/KeySteps.h>

#include <Basalt/Trace.h>

#include <algorithm>

namespace Scorebase {

namespace {

using Accidental = NoteVisual::Accidental;
constexpr Accidental natural = NoteVisual::AccidentalNone;
constexpr Accidental sharp = NoteVisual::AccidentalSharp;
constexpr Accidental flat = NoteVisual::AccidentalFlat;

constexpr int maxFifths = 7;
// These are the pitch classes of the natural notes that a signature alters, in order. Two sharps
// mark classes 5 and 0, so the mark sits on the natural note's entry and not on the key that
// sounds.
constexpr int sharpOrder[maxFifths] = {5, 0, 7, 2, 9, 4, 11};
constexpr int flatOrder[maxFifths] = {11, 4, 9, 2, 7, 0, 5};

struct Spelling
{
    int letter;
    Accidental accidental;
};

// Indexed by pitch class, with letters counted from C as 0. Class 1 is letter 0 with a sharp here,
// and letter 1 with a flat in the table below.
constexpr Spelling sharpSpelling[12] = {{0, natural}, {0, sharp}, {1, natural}, {1, sharp}, {2, natural}, {3, natural},
    {3, sharp}, {4, natural}, {4, sharp}, {5, natural}, {5, sharp}, {6, natural}};
constexpr Spelling flatSpelling[12] = {{0, natural}, {1, flat}, {1, natural}, {2, flat}, {2, natural}, {3, natural},
    {4, flat}, {4, natural}, {5, flat}, {5, natural}, {6, flat}, {6, natural}};

constexpr int naturalPitchClass[7] = {0, 2, 4, 5, 7, 9, 11};

int alteration(Accidental keyAccidental)
{
    return keyAccidental == sharp ? 1 : keyAccidental == flat ? -1 : 0;
}

int clampedFifths(int fifths)
{
    // The order arrays have seven entries, so a larger count would read past their end.
    const int clamped = std::clamp(fifths, -maxFifths, maxFifths);
    if (clamped != fifths)
        Basalt::Trace::warning("KeySteps::calculateSteps # A key of %d fifths is drawn as %d", fifths, clamped);
    return clamped;
}

int clampedKey(const char* context, int key)
{
    if (key >= 0 && key < KeySteps::noteCount)
        return key;
    Basalt::Trace::error("%s # Note number %d is outside the note range", context, key);
    return std::clamp(key, 0, KeySteps::noteCount - 1);
}

} // namespace

void KeySteps::calculateSteps(int fifths, int referenceKey)
{
    fifths = clampedFifths(fifths);
    referenceKey = clampedKey("KeySteps::calculateSteps", referenceKey);

    Accidental keyAccidentalOfClass[12] = {};
    // At most one of the two loops runs, since the other one's limit is zero or negative.
    for (int i = 0; i < fifths; ++i)
        keyAccidentalOfClass[sharpOrder[i]] = sharp;
    for (int i = 0; i < -fifths; ++i)
        keyAccidentalOfClass[flatOrder[i]] = flat;

    const Spelling* spelling = fifths < 0 ? flatSpelling : sharpSpelling;
    for (int key = 0; key < noteCount; ++key) {
        const int pitchClass = key % 12;
        const int octave = key / 12;
        const Spelling& s = spelling[pitchClass];
        m_steps[key] = KeyStep(octave * 7 + s.letter, s.accidental, keyAccidentalOfClass[pitchClass]);
    }
    // Before the shift, key 64 has step 5 * 7 + 2 = 37 and key 67 has 39. With 64 as reference
    // they become 0 and 2. The offset is passed by value, so it holds while the reference entry
    // itself is being changed.
    offsetAllSteps(-m_steps[referenceKey].step);
}

void KeySteps::calculateStepsFromClefs(int fifths, Clef clef, Clef clef2)
{
    const int reference = clef2 != ClefNone ? clefBottomKey(clef2) + 4 : clefBottomKey(clef);
    calculateSteps(fifths, reference);
}

void KeySteps::offsetAllSteps(int n)
{
    for (KeyStep& keyStep : m_steps)
        keyStep.step += n;
}

int KeySteps::noteOnNextLine(int key) const
{
    key = clampedKey("KeySteps::noteOnNextLine", key);
    const int top = noteCount - 1;
    if (key >= top - 1)
        return top;
    const int letter = scaleLetterOf(key);
    // A key of the scale moves by the distance between two scale letters; only keys outside the
    // scale need the table search.
    if (letter >= 0)
        return std::min(scaleStepAboveLetter(key, letter), top);
    return nextLetterInTable(key);
}

// The letter that the key's scale writes `key` with, -1 when `key` is not in the scale. With six or
// seven accidentals the scale holds E sharp, B sharp, C flat or F flat, which the table spells as
// their natural neighbours; going by the table alone would then skip a letter or stay put.
int KeySteps::scaleLetterOf(int key) const
{
    for (int letter = 0; letter < 7; ++letter) {
        const int natural = naturalPitchClass[letter];
        // Key accidentals are the same in every octave, so the lowest octave's entries will do,
        // indexed directly by pitch class.
        const int pitchClass = natural + alteration(m_steps[natural].keyAccidental);
        // Adding 12 keeps C flat from going negative: 0 - 1 becomes 11. B sharp, 11 + 1, wraps to
        // 0.
        if ((pitchClass + 12) % 12 == key % 12)
            return letter;
    }
    return -1;
}

int KeySteps::scaleStepAboveLetter(int key, int letter) const
{
    const int natural = naturalPitchClass[letter];
    // After the last letter the next natural is the C an octave up, counted as 12 so that the
    // difference stays positive. With one sharp, key 64 has here = 4 and next = 5 + 1, which gives
    // 66.
    const int nextNatural = letter == 6 ? 12 : naturalPitchClass[letter + 1];
    const int nextEntry = nextNatural % 12;
    const int here = natural + alteration(m_steps[natural].keyAccidental);
    const int next = nextNatural + alteration(m_steps[nextEntry].keyAccidental);
    return key + next - here;
}

// The natural note on the next letter up, moved by the key signature.
int KeySteps::nextLetterInTable(int key) const
{
    const int top = noteCount - 1;
    const int step = m_steps[key].step;
    for (int i = key + 1; i < noteCount; ++i) {
        // Entries on the same step and entries spelled with an accidental are passed over, leaving
        // the next natural, which the signature may then move by one key. With three sharps, key
        // 65 skips 66, finds 67 marked sharp and returns 68.
        const KeyStep& candidate = m_steps[i];
        if (candidate.step <= step || candidate.hasAccidental())
            continue;
        if (candidate.keyAccidental == sharp)
            return std::min(i + 1, top);
        if (candidate.keyAccidental == flat)
            return i - 1;
        return i;
    }
    return top;
}

// A preference of -1 borrows the entry of the key above and 1 that of the key below, so key 61 can
// stand on the step of 62 or of 60. A neighbour that is itself spelled with an accidental is
// refused and the key's own entry is used.
KeyStep KeySteps::stepsForKey(int key, int preference) const
{
    key = clampedKey("KeySteps::stepsForKey", key);
    // The top key has no entry above it, so it returns before key + 1 is looked up.
    if (key == noteCount - 1)
        return m_steps[key];
    const KeyStep* candidate = nullptr;
    if (preference == -1)
        candidate = &m_steps[key + 1];
    else if (preference == 1)
        candidate = &m_steps[std::max(key - 1, 0)];
    if (candidate && !candidate->hasAccidental())
        return *candidate;
    return m_steps[key];
}

KeyStep KeySteps::stepsForKey(int key, NoteVisual::Accidental accidental) const
{
    if (accidental == flat)
        return stepsForKey(key, -1);
    if (accidental == sharp)
        return stepsForKey(key, 1);
    return stepsForKey(key, 0);
}

} // namespace Scorebase

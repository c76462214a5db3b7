#pragma once

#include <Toneforge/Expression.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteNumber.h>
#include <Toneforge/toneforge_export.h>

#include <QString>

namespace Toneforge {

// Starts a note: a key on a channel, how hard it is struck, a multiplier on the key's frequency and
// the playing expression that picks the sound. Nothing checks the ranges of the values.
//
// The static members convert between keys, frequencies and semitones; a4 is the frequency of note 69
// in Hz (440 throughout the system).
class TONEFORGE_EXPORT NoteOn : public MusicEvent
{
public:
    NoteOn();
    NoteOn(int channel, NoteNumber key, float velocity01, float frequencyOffsetMultiplier);
    NoteOn(int channel, int key, float velocity01, float frequencyOffsetMultiplier);
    NoteOn(const NoteOn&) = default;
    NoteOn& operator=(const NoteOn&) = default;
    ~NoteOn() override;

    Type type() const override { return NoteOnType; }

    NoteNumber noteNumber() const { return m_key; }
    float velocity01() const { return m_velocity01; }
    float frequencyOffsetMultiplier() const { return m_frequencyOffsetMultiplier; }
    // The caller fills the expression through the non-const form.
    Expression& expression() { return m_expression; }
    const Expression& expression() const { return m_expression; }

    // The key's frequency times the multiplier, in Hz.
    float pitch(float a4) const;

    // a4 * 2^((key - 69) / 12).
    static float keyToFrequencyF(float key, float a4);
    static float keyToFrequencyI(int key, float a4);
    static float keyToFrequencyI(NoteNumber key, float a4) { return keyToFrequencyI(int(key), a4); }
    // 12 * log2(hz / a4) + 69; -100 for frequencies below 1 Hz.
    static float frequencyToKeyF(float hz, float a4);
    // The same, rounded to the nearest key (halves away from zero); -100 below 1 Hz or when the
    // frequency is not a finite number.
    static int frequencyToKeyI(float hz, float a4);
    // 2^(1/12), computed once.
    static float semitoneMultiplier();
    static float semitoneMultiplier(float semitones);
    static float multiplierToSemitones(float multiplier);
    // The name of the key without its octave: "C" for 60, "A" for 69, "A#" for 70.
    static QString keyToNoteName(int key);

private:
    NoteNumber m_key;
    float m_frequencyOffsetMultiplier;
    float m_velocity01;
    Expression m_expression;
};

} // namespace Toneforge

#pragma once

#include <Toneforge/Expression.h>
#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/NoteNumber.h>
#include <Toneforge/toneforge_export.h>

#include <Patterns/NotCopyable.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace Toneforge {

class Context;
class MusicEvent;
class NoteOff;
class NoteOn;
class Sound;
class SpaceEngine;

// What one synthesizer channel plays: a list of sounds, each labelled with the expression of its
// definition. A note-on goes to the sound whose label fits the note's expression best (articulation,
// technique, string, harmonic); string instruments fall back to their arco sound.
class TONEFORGE_EXPORT Instrument : private Patterns::NotCopyable
{
public:
    struct SoundEntry
    {
        Expression expression; // the definition's, when the sound was added
        std::shared_ptr<Sound> sound;
    };
    // One row per note-on that found a sound, so its note-off reaches the same sound.
    struct ActiveNote
    {
        NoteNumber key;
        std::shared_ptr<Sound> sound;
    };

    Instrument();
    ~Instrument();

    void addSound(std::shared_ptr<Sound> sound);

    void control(const MusicEvent& event, const Context& context);
    void noteOn(const NoteOn& event, const Context& context);
    void noteOff(const NoteOff& event, const Context& context);

    void prepareForOperation(const Context& context);
    void prepareForCycle(const Context& context);
    // Every sound adds into the same frame.
    void synthesizeOneSample(float* frame, const Context& context);
    // Audio thread: the whole cycle of every sound, added into left and right (right may be left).
    void synthesizeCycle(float* left, float* right, int frames, const Context& context);
    bool hasVoicesToPlay() const;

    // Silences every sound at once and forgets the sounding notes.
    void allNotesOff();
    void clearPolyphony();
    void setGain(float gain);
    // All sounds share the one engine.
    void setSpaceEngine(std::shared_ptr<SpaceEngine> engine);
    // A new engine per sound.
    void setSpaceEngineMono();
    void setSpaceEngineStereo(float width);

    size_t soundCount() const { return m_sounds.size(); }
    // No range check.
    std::shared_ptr<Sound> sound(size_t index) const { return m_sounds[index].sound; }
    // The smallest voice count over the sounds; 0 without sounds.
    int totalVoiceCount() const;
    int countFreeVoices() const;
    // The definition id of the first sound; empty without sounds.
    const InstrumentDefinitionId& instrumentId() const;
    const std::vector<ActiveNote>& activeNotes() const { return m_activeNotes; }

    void dumpInfo(FILE* file) const;

    // Articulation, technique, string and harmonic all equal.
    static bool equalsForSynthesis(const Expression& a, const Expression& b);

private:
    std::shared_ptr<Sound> findBestMatch(const Expression& expression) const;
    void forEachAvailableSound(const std::function<void(Sound&)>& function) const;
    int smallestOverSounds(const std::function<int(const Sound&)>& count) const;

    std::vector<SoundEntry> m_sounds;
    std::vector<ActiveNote> m_activeNotes;
};

} // namespace Toneforge

#pragma once

#include <Toneforge/NoteNumber.h>
#include <Toneforge/Voice.h>
#include <Toneforge/toneforge_export.h>

#include <cstdio>
#include <memory>
#include <vector>

class QRecursiveMutex;

namespace Toneforge {

class Context;
class Layer;
class MusicEvent;
class NoteOff;
class NoteOn;
class SoundDefinition;
class SpaceEngine;

// The playable instance of one sound definition: a fixed number of voices, each with layer objects
// of its own, and a space engine that mixes the voices' overtones into the output frame.
//
// The sound holds the definition's mutex while its layers run (note-on, note-off, preparation for
// operation and for each cycle), so an editor can change the definition while it plays. When the
// definition's layer stack has changed, the next cycle rebuilds every voice: sounding notes stop.
// Synthesis of the samples takes no lock.
class TONEFORGE_EXPORT Sound
{
public:
    explicit Sound(std::shared_ptr<SoundDefinition> definition);
    // A copy shares the mutex, the space engine and the definition; its play list starts empty.
    Sound(const Sound& other);
    Sound& operator=(const Sound& other);
    Sound(Sound&&) = default;
    Sound& operator=(Sound&&) = default;
    ~Sound();

    // The first free voice takes the note; with none free the note is dropped, no voice is stolen.
    void noteOn(const NoteOn& event, const Context& context);
    // The first sounding voice of the key that has not been released yet.
    void noteOff(const NoteOff& event, const Context& context);
    void control(const MusicEvent& event, const Context& context);

    void prepareForOperation(const Context& context);
    void prepareForCycle(const Context& context);
    // Adds this sample of every playing voice into the frame (two floats: left, right).
    void synthesizeOneSample(float* frame, const Context& context)
    {
        if (m_voicesToPlay.empty())
            return;
        for (Voice* voice : m_voicesToPlay) {
            if (voice->isActive())
                voice->synthesizeOneSample();
        }
        collect(frame, context);
    }

    // Audio thread: adds the whole cycle of every playing voice into left and right (right may be
    // left), through the space engine; frames is the cycle's length.
    void synthesizeCycle(float* left, float* right, int frames, const Context& context);

    // Frees every voice at once, without a release; silent from the next sample on.
    void allNotesOff();
    void clearPolyphony();
    void addOneNoteToPolyphony(const std::vector<std::shared_ptr<Layer>>& layers);

    std::vector<Voice*> activeVoices();
    int countFreeVoices() const;
    int voiceCount() const { return int(m_voices.size()); }
    bool hasVoicesToPlay() const { return !m_voicesToPlay.empty(); }
    // The voices still active after the last cycle's preparation, in voice order.
    const std::vector<Voice*>& voicesToPlay() const { return m_voicesToPlay; }

    const std::shared_ptr<QRecursiveMutex>& mutex() const { return m_mutex; }
    std::shared_ptr<SoundDefinition> definition() const { return m_definition; }

    void setSpaceEngine(std::shared_ptr<SpaceEngine> engine);
    void setSpaceEngineMono();
    void setSpaceEngineStereo(float width);
    void setSpaceEngineGain(float gain);
    const std::shared_ptr<SpaceEngine>& spaceEngine() const { return m_space; }

    void dumpInfo(FILE* file) const;

private:
    friend class SoundDefinition;

    void collect(float* frame, const Context& context);
    // Rebuilds every voice when the definition's layer stack has changed since the last rebuild;
    // sounding notes stop, the new voices are prepared for operation. Called with the mutex held.
    void refillIfTheStackChanged(const Context& context);
    Voice* findFreeVoice();
    Voice* findVoiceWithKey(NoteNumber key);

    std::vector<Voice> m_voices;
    std::vector<Voice*> m_voicesToPlay;
    std::shared_ptr<QRecursiveMutex> m_mutex;
    std::shared_ptr<SpaceEngine> m_space;
    std::shared_ptr<SoundDefinition> m_definition;
    unsigned int m_generationSeen = 0;
};

} // namespace Toneforge

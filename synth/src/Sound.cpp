/*
 * Plays one instrument through a fixed number of voices and lets a space engine collect the
 * sounding ones into the output. Note events pick a voice under the mutex shared with the
 * definition; prepareForCycle then lists the active voices, and synthesizeCycle relies on that
 * list, so it has to run after it in each cycle. The list holds raw pointers into m_voices, so
 * code that replaces or moves the voices must clear it. When the definition's generation has moved
 * on, the voices are rebuilt from the new layers.
 */
#include <Toneforge/Sound.h>

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/MonoSpace.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/NoteStr.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/StereoSpace.h>

#include "NoteEventDispatch.h"
#include <Toneforge/SharedMutexLocker.h>

#include <Basalt/Trace.h>
#include <Voicebook/Technique.h>

namespace Toneforge {

// Leaves the sound without voices; SoundDefinition::fillSound adds them. The generation is read
// through the member because the parameter has been moved from by then, so m_definition must be
// declared before m_generationSeen.
Sound::Sound(std::shared_ptr<SoundDefinition> definition)
    : m_space(std::make_shared<MonoSpace>())
    , m_definition(std::move(definition))
    , m_generationSeen(m_definition ? m_definition->generation() : 0)
{ }

// m_voicesToPlay is left empty, because the other sound's list points into its own voices. The
// space engine is shared, so a gain set through one copy is heard in both.
Sound::Sound(const Sound& other)
    : m_voices(other.m_voices)
    , m_mutex(other.m_mutex)
    , m_space(other.m_space)
    , m_definition(other.m_definition)
    , m_generationSeen(other.m_generationSeen)
{ }

Sound& Sound::operator=(const Sound& other)
{
    if (this == &other)
        return *this;
    // These pointers would dangle once m_voices is overwritten; the next prepareForCycle fills the
    // list again.
    m_voicesToPlay.clear();
    m_voices = other.m_voices;
    m_mutex = other.m_mutex;
    m_space = other.m_space;
    m_definition = other.m_definition;
    m_generationSeen = other.m_generationSeen;
    return *this;
}

Sound::~Sound() = default;

void Sound::noteOn(const NoteOn& event, const Context& context)
{
    SharedMutexLocker lock(m_mutex);
    // A note struck right after the layer stack changed would go to a voice that the next cycle's
    // rebuild throws away; rebuilding first keeps it.
    refillIfTheStackChanged(context);
    Voice* voice = findFreeVoice();
    Basalt::Trace::debug("Sound::noteOn # %s %p, t = %s", noteNumberToString(event.noteNumber()).c_str(),
        static_cast<void*>(voice), Voicebook::techniqueToString(event.expression().technique));
    if (!voice) {
        Basalt::Trace::error("Sound::noteOn # Out of polyphony");
        return;
    }
    voice->noteOn(event, context);
}

void Sound::noteOff(const NoteOff& event, const Context& context)
{
    SharedMutexLocker lock(m_mutex);
    // A key without a held voice is ignored, for instance when its note-on found no free voice.
    if (Voice* voice = findVoiceWithKey(event.noteNumber()))
        voice->noteOff(event, context);
}

void Sound::control(const MusicEvent& event, const Context& context)
{
    SharedMutexLocker lock(m_mutex);
    dispatchNoteEvent(*this, event, context);
}

void Sound::prepareForOperation(const Context& context)
{
    SharedMutexLocker lock(m_mutex);
    for (Voice& voice : m_voices)
        voice.prepareForOperation(context);
}

void Sound::prepareForCycle(const Context& context)
{
    SharedMutexLocker lock(m_mutex);
    if (!m_space)
        Basalt::Trace::fatal("Sound::prepareForCycle # m_space is not defined");
    // Has to come before the list is built, since a refill replaces the voices the list would
    // point to.
    refillIfTheStackChanged(context);
    m_voicesToPlay.clear();
    for (Voice& voice : m_voices) {
        if (!voice.isActive())
            continue;
        voice.prepareForCycle(context);
        // Asked again because preparing a voice may end it.
        if (voice.isActive())
            m_voicesToPlay.push_back(&voice);
    }
}

// Callers hold m_mutex. The definition locks the same mutex again inside fillSound, which works
// because it is recursive.
void Sound::refillIfTheStackChanged(const Context& context)
{
    if (!m_definition || m_definition->generation() == m_generationSeen)
        return;
    // Keeps the polyphony but replaces the voices, so notes sounding at this moment are cut off. A
    // sound with no voices stays without them.
    m_definition->fillSound(*this, int(m_voices.size()));
    m_generationSeen = m_definition->generation();
    for (Voice& voice : m_voices)
        voice.prepareForOperation(context);
}

void Sound::collect(float* frame, const Context& context)
{
    if (m_space)
        m_space->collect(frame, *this, context);
}

void Sound::synthesizeCycle(float* left, float* right, int frames, const Context& context)
{
    // With nothing to play, both buffers are left as they were, not cleared.
    if (m_voicesToPlay.empty() || !m_space)
        return;
    m_space->collectCycle(left, right, frames, *this, context);
}

void Sound::allNotesOff()
{
    for (Voice& voice : m_voices)
        voice.finish();
}

void Sound::clearPolyphony()
{
    m_voicesToPlay.clear();
    m_voices.clear();
}

void Sound::addOneNoteToPolyphony(const std::vector<std::shared_ptr<Layer>>& layers)
{
    Voice voice;
    voice.setLayers(layers);
    m_voicesToPlay.clear(); // appending may move the voices
    m_voices.push_back(std::move(voice));
}

// The pointers hold only until the voices are refilled, cleared or added to.
std::vector<Voice*> Sound::activeVoices()
{
    std::vector<Voice*> active;
    for (Voice& voice : m_voices) {
        if (voice.isActive())
            active.push_back(&voice);
    }
    return active;
}

int Sound::countFreeVoices() const
{
    int free = 0;
    for (const Voice& voice : m_voices)
        free += voice.isActive() ? 0 : 1;
    return free;
}

void Sound::setSpaceEngine(std::shared_ptr<SpaceEngine> engine)
{
    m_space = std::move(engine);
}

void Sound::setSpaceEngineMono()
{
    m_space = std::make_shared<MonoSpace>();
}

// Installs a fresh engine; a gain set on the previous one is not carried over.
void Sound::setSpaceEngineStereo(float width)
{
    m_space = std::make_shared<StereoSpace>(width);
}

void Sound::setSpaceEngineGain(float gain)
{
    if (!m_space) {
        Basalt::Trace::error("Sound::setSpaceEngineGain # No space engine, for adjusting gain");
        return;
    }
    m_space->setGain(gain);
}

void Sound::dumpInfo(FILE* file) const
{
    fprintf(file, "        Sound\n");
    for (const Voice& voice : m_voices) {
        if (voice.isActive())
            fprintf(file, "        Voice: %p %d %.2fHz\n", static_cast<const void*>(&voice), int(voice.key()),
                double(voice.fundamentalFrequency()));
    }
}

// A released voice that is still fading counts as busy as long as it reports itself active. Null
// means the polyphony is used up.
Voice* Sound::findFreeVoice()
{
    for (Voice& voice : m_voices) {
        if (!voice.isActive())
            return &voice;
    }
    return nullptr;
}

// Voices that already have their off event are skipped, so a key struck twice is released one
// voice at a time: the first note-off goes to the earlier voice in the list, the second to the
// other.
Voice* Sound::findVoiceWithKey(NoteNumber key)
{
    for (Voice& voice : m_voices) {
        if (voice.key() == key && voice.isActive() && !voice.hasOffEvent())
            return &voice;
    }
    return nullptr;
}

} // namespace Toneforge

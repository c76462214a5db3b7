/*
 * Plays notes on a set of sounds, choosing one sound per note by how well its expression fits that
 * of the event. noteOn records in m_activeNotes which sound took the key, and noteOff follows that
 * row back to the same sound instead of matching again. Preparation and rendering visit every
 * sound in the order of adding. addSound turns away sounds that are null or lack a definition, so
 * the other methods use both without a check.
 */
#include <Toneforge/Instrument.h>

#include <Toneforge/Context.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/SoundDefinitions.h>

#include "NoteEventDispatch.h"

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Voicebook/Technique.h>

#include <algorithm>

namespace Toneforge {

namespace {

// The number of agreeing fields, 0 to 4. Slurs, ties, trills and tremolo do not count. Two unset
// fields agree as well: a plucked and an arco expression with nothing else set score 3.
int matchingFields(const Expression& a, const Expression& b)
{
    return int(a.technique == b.technique) + int(a.articulation == b.articulation) + int(a.harmonic == b.harmonic)
        + int(a.string == b.string);
}

// Counts the unset ones among the same four fields. The higher the count, the more neutral the
// sound is as a fallback.
int unsetFields(const Expression& e)
{
    return int(e.technique == Voicebook::Technique::none) + int(e.articulation == 0) + int(e.harmonic == 0)
        + int(e.string == Expression::NoString);
}

} // namespace

Instrument::Instrument() = default;

// The lowest count of a single sound, not a sum: 64 and 10 give 10. A note may go to whichever
// sound fits its expression, so only the lowest figure holds for all of them.
int Instrument::smallestOverSounds(const std::function<int(const Sound&)>& count) const
{
    if (m_sounds.empty())
        return 0;
    int smallest = 1000000;
    for (const SoundEntry& entry : m_sounds)
        smallest = std::min(smallest, count(*entry.sound));
    return smallest;
}

Instrument::~Instrument() = default;

void Instrument::addSound(std::shared_ptr<Sound> sound)
{
    if (!sound || !sound->definition()) {
        Basalt::Trace::error("Instrument::addSound # A sound without a definition cannot be played");
        return;
    }
    const Expression expression = sound->definition()->expression();
    if (expression.technique != Voicebook::Technique::none)
        Basalt::Trace::debug(
            "Instrument::addSound # technique: %s", Voicebook::techniqueToString(expression.technique));
    else
        Basalt::Trace::warning("Instrument::addSound # technique is undefined");
    // findBestMatch may return a mere fallback, so the full score is tested again here. A
    // duplicate is still added, but while the older sound is there it wins each match, because
    // ties go to the sound added first.
    const std::shared_ptr<Sound> similar = findBestMatch(expression);
    if (similar && matchingFields(similar->definition()->expression(), expression) == 4)
        Basalt::Trace::warning("Instrument::addSound # There is an old sound with a comparable expression!");
    m_sounds.push_back({expression, std::move(sound)});
    // A row per voice is kept ready, so notes within the polyphony never grow the list on the
    // audio thread.
    size_t voices = 0;
    for (const SoundEntry& entry : m_sounds)
        voices += size_t(std::max(0, entry.sound->voiceCount()));
    m_activeNotes.reserve(voices);
}

// Tries three choices in turn: the sound with the highest score, the first arco sound if this is a
// string instrument, then the sound with the most unset fields. The result is null when none
// applies, for instance when there are no sounds.
std::shared_ptr<Sound> Instrument::findBestMatch(const Expression& expression) const
{
    const SoundEntry* best = nullptr;
    // A score must exceed 1, so a sound has to agree in at least two fields. With a plucked and an
    // arco sound, nothing else set, a request for arco with OneHat scores 2 on the plucked sound
    // (harmonic and string) and 3 on the arco one, which is chosen.
    int bestScore = 1;
    const SoundEntry* plain = nullptr;
    int mostUnset = 0;
    const SoundEntry* arco = nullptr;
    for (const SoundEntry& entry : m_sounds) {
        const int score = matchingFields(entry.expression, expression);
        if (score > bestScore) {
            best = &entry;
            bestScore = score;
        }
        const int unset = unsetFields(entry.expression);
        if (unset > mostUnset) {
            plain = &entry;
            mostUnset = unset;
        }
        if (!arco && entry.expression.technique == Voicebook::Technique::arco)
            arco = &entry;
    }
    if (best)
        return best->sound;
    if (arco && SoundDefinitions::isStringInstrument(instrumentId()))
        return arco->sound;
    return plain ? plain->sound : nullptr;
}

void Instrument::forEachAvailableSound(const std::function<void(Sound&)>& function) const
{
    for (const SoundEntry& entry : m_sounds)
        function(*entry.sound);
}

void Instrument::control(const MusicEvent& event, const Context& context)
{
    dispatchNoteEvent(*this, event, context);
}

void Instrument::noteOn(const NoteOn& event, const Context& context)
{
    std::shared_ptr<Sound> sound = findBestMatch(event.expression());
    if (!sound) {
        Basalt::Trace::error("Instrument::noteOn # Could not find usable sound");
        return;
    }
    sound->noteOn(event, context);
    // A key struck again before its note-off gets a second row, possibly with another sound.
    m_activeNotes.push_back({event.noteNumber(), std::move(sound)});
}

void Instrument::noteOff(const NoteOff& event, const Context& context)
{
    // The oldest row of the key is taken first, so two note-ons of one key need two note-offs.
    const auto row = std::find_if(m_activeNotes.begin(), m_activeNotes.end(),
        [&](const ActiveNote& note) { return note.key == event.noteNumber(); });
    // Not an error: the note found no sound at note-on, or allNotesOff has already removed its
    // row.
    if (row == m_activeNotes.end())
        return;
    // Copied before the erase, which makes row invalid.
    const std::shared_ptr<Sound> sound = row->sound;
    m_activeNotes.erase(row);
    sound->noteOff(event, context);
}

void Instrument::prepareForOperation(const Context& context)
{
    const Context copy = context;
    forEachAvailableSound([&](Sound& sound) { sound.prepareForOperation(copy); });
}

void Instrument::prepareForCycle(const Context& context)
{
    for (const SoundEntry& entry : m_sounds)
        entry.sound->prepareForCycle(context);
}

void Instrument::synthesizeOneSample(float* frame, const Context& context)
{
    // A direct loop, since forEachAvailableSound would add a std::function call per sound to every
    // sample.
    for (const SoundEntry& entry : m_sounds)
        entry.sound->synthesizeOneSample(frame, context);
}

void Instrument::synthesizeCycle(float* left, float* right, int frames, const Context& context)
{
    for (const SoundEntry& entry : m_sounds)
        entry.sound->synthesizeCycle(left, right, frames, context);
}

bool Instrument::hasVoicesToPlay() const
{
    return std::any_of(
        m_sounds.begin(), m_sounds.end(), [](const SoundEntry& entry) { return entry.sound->hasVoicesToPlay(); });
}

void Instrument::allNotesOff()
{
    forEachAvailableSound([](Sound& sound) { sound.allNotesOff(); });
    // A later note-off must not find a row of a note that is gone.
    m_activeNotes.clear();
}

void Instrument::clearPolyphony()
{
    // The rows in m_activeNotes stay, unlike in allNotesOff, so later note-offs are still passed
    // on to their sounds.
    forEachAvailableSound([](Sound& sound) { sound.clearPolyphony(); });
}

void Instrument::setGain(float gain)
{
    // Reaches the sounds added so far. The gain is not kept here, so a sound added later does not
    // receive it; the same goes for the space engine setters below.
    forEachAvailableSound([gain](Sound& sound) { sound.setSpaceEngineGain(gain); });
}

void Instrument::setSpaceEngine(std::shared_ptr<SpaceEngine> engine)
{
    forEachAvailableSound([&engine](Sound& sound) { sound.setSpaceEngine(engine); });
}

void Instrument::setSpaceEngineMono()
{
    forEachAvailableSound([](Sound& sound) { sound.setSpaceEngineMono(); });
}

void Instrument::setSpaceEngineStereo(float width)
{
    forEachAvailableSound([width](Sound& sound) { sound.setSpaceEngineStereo(width); });
}

int Instrument::totalVoiceCount() const
{
    return smallestOverSounds([](const Sound& sound) { return sound.voiceCount(); });
}

int Instrument::countFreeVoices() const
{
    return smallestOverSounds([](const Sound& sound) { return sound.countFreeVoices(); });
}

const InstrumentDefinitionId& Instrument::instrumentId() const
{
    // Static because the result is a reference. With sounds present, the first one's id stands for
    // the whole instrument; addSound does not compare the ids of the others with it.
    static const InstrumentDefinitionId empty;
    if (m_sounds.empty())
        return empty;
    return m_sounds.front().sound->definition()->instrumentId();
}

void Instrument::dumpInfo(FILE* file) const
{
    fprintf(file, "  Instrument::dumpInfo # %d sounds\n", int(m_sounds.size()));
    for (const SoundEntry& entry : m_sounds) {
        const std::shared_ptr<SoundDefinition> definition = entry.sound->definition();
        fprintf(file, "   Instrument::dumpInfo # sound %s %s %d\n", definition->instrumentId().c_str(),
            Voicebook::techniqueToString(entry.expression.technique), int(entry.expression.technique));
        for (const std::shared_ptr<LayerDefinition>& layer : definition->layerDefinitions())
            fprintf(file, "    Instrument::dumpInfo # layer %s\n", Basalt::typeName(*layer).constData());
    }
    for (const ActiveNote& note : m_activeNotes)
        fprintf(file, "      Instrument::dumpInfo # Note number: %d\n", int(note.key));
}

bool Instrument::equalsForSynthesis(const Expression& a, const Expression& b)
{
    // All four fields must agree, so expressions that differ only in a slur or a tie count as the
    // same sound.
    return matchingFields(a, b) == 4;
}

} // namespace Toneforge

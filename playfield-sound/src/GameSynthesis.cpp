/*
 * Builds four synthesizer sounds from constant tables and files them in the shared instrument
 * database. Each sound is a harmonic series followed by an envelope, made from one Voice. The work
 * hangs on a single once_flag: whichever caller comes first does the filing, callers that arrive
 * meanwhile wait for it, and later ones get the stored pointer. The getters that promise a
 * playable instrument go through prepare() before they return an id.
 */
#include <Playfield/GameSynthesis.h>

#include <Basalt/Trace.h>
#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/SoundDefinitions.h>
#include <Voicebook/Instruments.h>

#include <mutex>

using Basalt::Trace;
using Toneforge::InstrumentDefinitionId;

namespace Playfield {

namespace {

struct Voice
{
    int overtones;
    float first, last; // amplitudes of the fundamental and of the highest overtone
    float attackMs, attackLevel, decayMs, decayLevel, sustainMs, sustainLevel, releaseMs;
};

// A piano decays at once; the bowed strings swell; the click is a short knock that dies by itself,
// since no note-off follows it.
constexpr Voice pianoVoice{16, 0.5f, 0.01f, 4.0f, 1.0f, 250.0f, 0.35f, 2500.0f, 0.05f, 300.0f};
constexpr Voice violinVoice{20, 0.4f, 0.05f, 70.0f, 0.8f, 80.0f, 0.6f, 8000.0f, 0.55f, 150.0f};
constexpr Voice violaVoice{18, 0.45f, 0.04f, 80.0f, 0.8f, 90.0f, 0.6f, 8000.0f, 0.55f, 170.0f};
// The level falls to zero after 1 + 25 + 40 = 66 ms, which is what ends the click while its note
// is still held.
constexpr Voice clickVoice{6, 1.0f, 0.2f, 1.0f, 1.0f, 25.0f, 0.1f, 40.0f, 0.0f, 5.0f};

// Makes new layers on each call, so no two instruments share an overtone series or an envelope.
std::shared_ptr<Toneforge::SoundDefinition> definition(const Voice& voice, const InstrumentDefinitionId& id)
{
    auto overtones = std::make_shared<Timbrekit::HarmonicOvertones::Definition>();
    overtones->createHarmonicSeries(voice.overtones, voice.first, voice.last, true);
    auto envelope = std::make_shared<Timbrekit::ADSRDynamics::Definition>();
    envelope->createADSR(voice.attackMs, voice.attackLevel, voice.decayMs, voice.decayLevel, voice.sustainMs,
        voice.sustainLevel, voice.releaseMs);
    auto sound = std::make_shared<Toneforge::SoundDefinition>();
    sound->addLayerToBack(overtones);
    sound->addLayerToBack(envelope);
    sound->setInstrumentId(id);
    return sound;
}

struct Filed
{
    std::once_flag once;
    std::shared_ptr<Toneforge::InstrumentDB> database;
};

// The static is created on first use, under the language's own lock, so it is ready however early
// prepare() is called. Its pointer keeps the database alive.
Filed& filed()
{
    static Filed instance;
    return instance;
}

} // namespace

std::shared_ptr<Toneforge::InstrumentDB> GameSynthesis::prepare()
{
    Filed& state = filed();
    std::call_once(state.once, [&state] {
        state.database = Toneforge::InstrumentDB::instance();
        // The click's id comes from clickInstrumentId() and not from defaultClickInstrument(): the
        // latter calls prepare(), which would enter the same call_once from inside itself and
        // never return.
        const std::pair<const Voice*, const InstrumentDefinitionId*> instruments[] = {
            {&pianoVoice, &Toneforge::SoundDefinitions::pianoId()},
            {&violinVoice, &Toneforge::SoundDefinitions::violinId()},
            {&violaVoice, &Toneforge::SoundDefinitions::violaId()},
            {&clickVoice, &clickInstrumentId()},
        };
        for (const auto& [voice, id] : instruments) {
            // An instrument already filed under the id is left as it is, not replaced.
            if (!state.database->hasInstrument(*id))
                state.database->addSoundDefinition(definition(*voice, *id));
        }
        Trace::debug("GameSynthesis::prepare # %d instruments filed", int(state.database->instrumentCount()));
    });
    // Reading without a lock is fine, since call_once returns only after the write to the pointer
    // is complete and visible to this thread.
    return state.database;
}

const InstrumentDefinitionId& GameSynthesis::clickInstrumentId()
{
    static const InstrumentDefinitionId id("com.korvale.default.click");
    return id;
}

const InstrumentDefinitionId& GameSynthesis::defaultClickInstrument()
{
    prepare();
    return clickInstrumentId();
}

const InstrumentDefinitionId& GameSynthesis::defaultDemoInstrument(const Voicebook::InstrumentId& instrument)
{
    prepare();
    using Voicebook::Instruments;
    // Compares the text of the ids. An id that matches none of those below, including an empty
    // one, falls through to the violin.
    const auto is = [&instrument](const Voicebook::InstrumentId& other) {
        return qstrcmp(instrument.c_str(), other.c_str()) == 0;
    };
    if (is(Instruments::violaId()) || is(Instruments::celloId()))
        return Toneforge::SoundDefinitions::violaId();
    if (is(Instruments::pianoId()) || is(Instruments::acousticGuitarId()) || is(Instruments::classicalGuitarId()))
        return Toneforge::SoundDefinitions::pianoId();
    return Toneforge::SoundDefinitions::violinId();
}

} // namespace Playfield

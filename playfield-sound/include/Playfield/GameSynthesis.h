#pragma once

#include <Playfield/gamesynthesis_export.h>

#include <Toneforge/InstrumentDefinitionId.h>
#include <Voicebook/InstrumentId.h>

#include <memory>

namespace Toneforge {
class InstrumentDB;
}

namespace Playfield {

// The synthesizer instruments every game can count on: piano, violin and viola
// ("com.korvale.default.*") and a click ("com.korvale.default.click"), each two layers of our own
// (harmonic overtones under an envelope). The first call of any operation files them in the
// process-wide instrument database, once, and holds the database for the life of the process, so the
// instruments stay filed however many synthesizers come and go. Thread-safe; not for the audio thread.
class GAMESYNTHESIS_EXPORT GameSynthesis
{
public:
    GameSynthesis() = delete;

    // Files the instruments unless done already; returns the database that holds them.
    static std::shared_ptr<Toneforge::InstrumentDB> prepare();

    static const Toneforge::InstrumentDefinitionId& clickInstrumentId();
    // The click of the count-in and the metronome (prepared on first use).
    static const Toneforge::InstrumentDefinitionId& defaultClickInstrument();
    // What plays the demo melody for the player's instrument: viola for viola and cello, piano for
    // piano and the guitars, violin for every other (prepared on first use).
    static const Toneforge::InstrumentDefinitionId& defaultDemoInstrument(const Voicebook::InstrumentId& instrument);
};

} // namespace Playfield

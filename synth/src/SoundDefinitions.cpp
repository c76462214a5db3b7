/*
 * Maps instrument ids and free-form names to the ids of the built-in default instruments. The ids
 * are function-local statics, built on first use and returned by reference, so callers may keep
 * the references while the program runs. What matches none of them gets the shared empty id
 * instead of an error, so callers have to test for it.
 */
#include "EmptyDefinitionId.h"

#include <Toneforge/SoundDefinitions.h>

#include <Voicebook/Instruments.h>

#include <QByteArray>

namespace Toneforge {

const InstrumentDefinitionId& SoundDefinitions::pianoId()
{
    static const InstrumentDefinitionId id("com.korvale.default.piano");
    return id;
}

const InstrumentDefinitionId& SoundDefinitions::violaId()
{
    static const InstrumentDefinitionId id("com.korvale.default.viola");
    return id;
}

const InstrumentDefinitionId& SoundDefinitions::violinId()
{
    static const InstrumentDefinitionId id("com.korvale.default.violin");
    return id;
}

const InstrumentDefinitionId& SoundDefinitions::definitionIdForInstrument(const Voicebook::InstrumentId& id)
{
    if (id == Voicebook::Instruments::pianoId())
        return pianoId();
    if (id == Voicebook::Instruments::violaId())
        return violaId();
    if (id == Voicebook::Instruments::violinId())
        return violinId();
    return emptyDefinitionId();
}

// Ignores case and matches anywhere in the name: "Solo VIOLIN 2" gives the violin, "Piano and
// Violin" the piano because it is tested first.
const InstrumentDefinitionId& SoundDefinitions::definitionForGenericName(const QByteArray& name)
{
    // The order of the tests decides names that hold more than one of the words.
    const QByteArray lower = name.toLower();
    if (lower.contains("piano"))
        return pianoId();
    if (lower.contains("viola"))
        return violaId();
    if (lower.contains("violin"))
        return violinId();
    return emptyDefinitionId();
}

// Knows only the two default string ids; any other id, the empty one or a user's own violin
// included, gives false.
bool SoundDefinitions::isStringInstrument(const InstrumentDefinitionId& id)
{
    return id == violaId() || id == violinId();
}

} // namespace Toneforge

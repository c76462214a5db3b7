#pragma once

#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/toneforge_export.h>
#include <Voicebook/InstrumentId.h>

class QByteArray;

namespace Toneforge {

// The built-in instrument definitions and how instruments and instrument names map onto them.
class TONEFORGE_EXPORT SoundDefinitions
{
public:
    static const InstrumentDefinitionId& pianoId(); // "com.korvale.default.piano"
    static const InstrumentDefinitionId& violaId(); // "com.korvale.default.viola"
    static const InstrumentDefinitionId& violinId(); // "com.korvale.default.violin"

    // The built-in definition of the piano, viola or violin; an empty id for any other instrument.
    static const InstrumentDefinitionId& definitionIdForInstrument(const Voicebook::InstrumentId& id);
    // The built-in definition named by a word in an instrument's name ("Violin I"), ignoring case.
    // "piano" is looked for first, then "viola", then "violin"; an empty id when none is there.
    static const InstrumentDefinitionId& definitionForGenericName(const QByteArray& name);
    // The viola and the violin, which prefer an arco sound.
    static bool isStringInstrument(const InstrumentDefinitionId& id);
};

} // namespace Toneforge

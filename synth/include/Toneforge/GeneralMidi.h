#pragma once

#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/toneforge_export.h>
#include <Voicebook/InstrumentId.h>

namespace Toneforge {

// General MIDI program numbers of the instruments the synthesizer knows. The numbers double as the
// synthesizer's default channels.
class TONEFORGE_EXPORT GeneralMidi
{
public:
    // Counted from 1, as General MIDI counts them.
    enum Program : int {
        NoProgram = 0,
        AcousticGrandPiano = 1,
        Violin = 41,
        Viola = 42,
        Cello = 43,
    };

    // The built-in definition that plays the program: piano, violin or viola. Any other program is
    // traced and gives an empty id.
    static const InstrumentDefinitionId& programToSynthInstumentDefinitionId(Program program);
    // The instrument of the program: violin, viola or cello. Any other program, the piano's included,
    // is traced and gives an empty id.
    static Voicebook::InstrumentId programToInstumentId(Program program);
    // The program of a built-in definition; NoProgram for any other id.
    static Program instrumentDefinitionIdToProgram(const InstrumentDefinitionId& id);
};

} // namespace Toneforge

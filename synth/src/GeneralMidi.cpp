/*
 * Maps General MIDI program numbers to the ids of the instruments that play them, and back.
 * Programs and definition ids are matched through one small table in both directions, so the two
 * cannot disagree. The Voicebook id comes from a switch of its own, so a program added to one of
 * them stays unknown to the other. An unsupported program is traced and gives an empty id, while
 * an unknown definition id gives NoProgram without a trace.
 */
#include "EmptyDefinitionId.h"

#include <Toneforge/GeneralMidi.h>
#include <Toneforge/SoundDefinitions.h>

#include <Basalt/Trace.h>
#include <Voicebook/Instruments.h>

namespace Toneforge {

using Basalt::Trace;

namespace {

struct ProgramRow
{
    int program;
    InstrumentDefinitionId id;
};

// Searched in this order; the row of program 0 ends the table and never matches.
const ProgramRow* programTable()
{
    // Built on the first call and then kept, so the ids that programToSynthInstumentDefinitionId
    // returns by reference stay valid.
    static const ProgramRow rows[] = {
        {GeneralMidi::AcousticGrandPiano, SoundDefinitions::pianoId()},
        {GeneralMidi::Viola, SoundDefinitions::violaId()},
        {GeneralMidi::Violin, SoundDefinitions::violinId()},
        {GeneralMidi::NoProgram, InstrumentDefinitionId()},
    };
    return rows;
}

} // namespace

const InstrumentDefinitionId& GeneralMidi::programToSynthInstumentDefinitionId(Program program)
{
    for (const ProgramRow* row = programTable(); row->program != NoProgram; ++row) {
        if (row->program == program)
            return row->id;
    }
    Trace::error("GeneralMidi::programToSynthInstumentDefinitionId # Unsupported program %d", int(program));
    return emptyDefinitionId();
}

Voicebook::InstrumentId GeneralMidi::programToInstumentId(Program program)
{
    switch (program) {
    case Cello:
        return Voicebook::Instruments::celloId();
    case Viola:
        return Voicebook::Instruments::violaId();
    case Violin:
        return Voicebook::Instruments::violinId();
    default:
        Trace::error("GeneralMidi::programToInstumentId # Unsupported program %d", int(program));
        return Voicebook::InstrumentId();
    }
}

GeneralMidi::Program GeneralMidi::instrumentDefinitionIdToProgram(const InstrumentDefinitionId& id)
{
    for (const ProgramRow* row = programTable(); row->program != NoProgram; ++row) {
        if (row->id == id)
            return Program(row->program);
    }
    return NoProgram;
}

} // namespace Toneforge

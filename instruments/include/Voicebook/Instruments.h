#pragma once

#include <Voicebook/InstrumentId.h>
#include <Voicebook/Technique.h>
#include <Voicebook/voicebook_export.h>

namespace Voicebook {

// The instruments the game knows, with their playable key range, characteristic frequency and main
// playing technique. Everything is built on first use and only read afterwards, so any thread may
// call any function.
class VOICEBOOK_EXPORT Instruments
{
public:
    struct Range
    {
        Technique technique = Technique::none;
        int lowKey = 0;
        int highKey = 0;
        float lowFrequency = 40.0f;
        float highFrequency = 1500.0f;
        float characteristicFrequency = 40.0f;
    };

    static const InstrumentId& violaId();
    static const InstrumentId& violinId();
    static const InstrumentId& celloId();
    static const InstrumentId& fluteId();
    static const InstrumentId& pianoId();
    static const InstrumentId& acousticGuitarId();
    static const InstrumentId& classicalGuitarId();

    // The range of the instrument for a tuning whose A4 sounds at a4 Hz. An unknown or empty id gets
    // the piano's keys with no technique.
    static Range getInstrumentRange(const InstrumentId& id, float a4);
    static bool isKnownInstrument(const InstrumentId& id);
    // Bowed strings only: violin, viola and cello. The guitars are not string instruments here.
    static bool isStringInstrument(const InstrumentId& id);
};

} // namespace Voicebook

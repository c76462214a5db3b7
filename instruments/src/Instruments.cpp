/*
 * Answers queries about instruments from one table keyed by identifier. A range lookup takes the
 * row for the id, or a default row when there is none, and turns its two end keys into frequencies
 * for the caller's tuning; the characteristic frequency passes through as stored. The identifiers
 * are function-local statics, so each is built when the table first asks for it and does not
 * depend on the order of static initialisation.
 */
#include <Voicebook/Instruments.h>

#include <QMap>

#include <cmath>

namespace Voicebook {

namespace {

// The member defaults are also the answer for an id missing from the table. The rows are filled by
// position, so the order of the members matters.
struct RangeEntry
{
    int lowKey = 21;
    int highKey = 108;
    float characteristicFrequency = 100.0f;
    Technique technique = Technique::none;
};

// Built once under the run-time's guard of function-local statics; afterwards only read through
// const lookups, so threads share it without a lock.
const QMap<InstrumentId, RangeEntry>& instrumentRangeTable()
{
    static const QMap<InstrumentId, RangeEntry> table = [] {
        QMap<InstrumentId, RangeEntry> t;
        t.insert(Instruments::violaId(), {48, 93, 230.0f, Technique::arco});
        t.insert(Instruments::violinId(), {55, 100, 290.0f, Technique::arco});
        t.insert(Instruments::celloId(), {36, 81, 80.0f, Technique::arco});
        t.insert(Instruments::fluteId(), {60, 96, 200.0f, Technique::steadyblow});
        t.insert(Instruments::pianoId(), {21, 108, 100.0f, Technique::plucked});
        const RangeEntry guitar{40, 82, 110.0f, Technique::plucked};
        t.insert(Instruments::acousticGuitarId(), guitar);
        t.insert(Instruments::classicalGuitarId(), guitar);
        return t;
    }();
    return table;
}

// The exponent is formed in single precision and the rest in double, then rounded once to float.
float keyFrequency(int key, float a4)
{
    // Key 69 gives exponent 0 and so a4 itself. With a4 at 440, key 81 gives 1 and 880 Hz, and key
    // 36 gives -33 / 12 = -2.75, about 65.41 Hz.
    const float octaves = float(key - 69) / 12.0f;
    return float(double(a4) * std::pow(2.0, double(octaves)));
}

} // namespace

const InstrumentId& Instruments::violaId()
{
    static const InstrumentId id("viola");
    return id;
}

const InstrumentId& Instruments::violinId()
{
    static const InstrumentId id("violin");
    return id;
}

const InstrumentId& Instruments::celloId()
{
    static const InstrumentId id("cello");
    return id;
}

const InstrumentId& Instruments::fluteId()
{
    static const InstrumentId id("flute");
    return id;
}

const InstrumentId& Instruments::pianoId()
{
    static const InstrumentId id("piano");
    return id;
}

const InstrumentId& Instruments::acousticGuitarId()
{
    static const InstrumentId id("acoustic-guitar");
    return id;
}

const InstrumentId& Instruments::classicalGuitarId()
{
    static const InstrumentId id("classical-guitar");
    return id;
}

Instruments::Range Instruments::getInstrumentRange(const InstrumentId& id, float a4)
{
    const auto& table = instrumentRangeTable();
    const auto found = table.constFind(id);
    const RangeEntry entry = found != table.constEnd() ? found.value() : RangeEntry{};

    Range range;
    range.technique = entry.technique;
    range.lowKey = entry.lowKey;
    range.highKey = entry.highKey;
    range.lowFrequency = keyFrequency(entry.lowKey, a4);
    range.highFrequency = keyFrequency(entry.highKey, a4);
    range.characteristicFrequency = entry.characteristicFrequency;
    return range;
}

bool Instruments::isKnownInstrument(const InstrumentId& id)
{
    return instrumentRangeTable().contains(id);
}

bool Instruments::isStringInstrument(const InstrumentId& id)
{
    // Decided by id and not by the table, so a new bowed instrument has to be added here as well.
    return id == violinId() || id == violaId() || id == celloId();
}

} // namespace Voicebook

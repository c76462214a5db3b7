#pragma once

#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/toneforge_export.h>

#include <Patterns/NotCopyable.h>

#include <cstddef>
#include <memory>

class QString;

namespace Toneforge {

class Expression;
class Instrument;
class SoundDefinition;

// The process-wide collection of sound definitions, filed by instrument definition id; an id may
// have several definitions, one per playing style (an arco and a pizzicato violin). Synthesizer
// channels get their instruments from here.
//
// The database lives while somebody holds it: instance() hands out a shared pointer and the class
// itself keeps only a weak one, so when the last holder lets go every definition is released and
// the next instance() starts empty. A program that wants its definitions to stay holds it.
//
// Every operation runs under the database's recursive mutex. Lock order: the database first, then a
// definition's mutex (instrument() makes sounds under it); nothing takes them the other way round.
class TONEFORGE_EXPORT InstrumentDB : private Patterns::NotCopyable
{
public:
    // The live database, or a new empty one when nobody holds one. Safe from any thread; concurrent
    // first calls create exactly one.
    static std::shared_ptr<InstrumentDB> instance();

    // Only instance() makes the database in the program.
    InstrumentDB();
    ~InstrumentDB();

    // Files the definition under its id, behind those there already; duplicates are not looked for.
    // A definition without technique is filed with a warning. A null definition is traced and
    // ignored.
    void addSoundDefinition(std::shared_ptr<SoundDefinition> definition);
    // The definition alone replaces every definition of its id.
    void setSoundDefinition(std::shared_ptr<SoundDefinition> definition);

    // Also true for an id whose list of definitions is empty.
    bool hasInstrument(const InstrumentDefinitionId& id) const;
    std::size_t instrumentCount() const;

    // The first definition of the id whose expression is equal for synthesis (articulation,
    // technique, string and harmonic); null, traced, when the id is absent or none fits.
    [[nodiscard]] std::shared_ptr<SoundDefinition> soundDefinition(
        const InstrumentDefinitionId& id, const Expression& expression);
    // A new instrument with one new sound of 64 voices per definition of the id, in filing order;
    // null, untraced, when the id has no definitions. Builds every voice: for set-up, not for the
    // audio thread.
    std::shared_ptr<Instrument> instrument(const InstrumentDefinitionId& id);

    // Reads every instrument definition file ("*.lmb") of the directory, in name order ignoring
    // case, and files the good ones: files that cannot be read, have no id, or repeat an id with an
    // expression equal for synthesis (the first in name order wins) are skipped with a warning; a
    // file without technique is filed as plucked, with every other expression field zero. Returns
    // how many were filed.
    int loadInstrumentsFromDirectory(const QString& directory);

private:
    class D;
    std::unique_ptr<D> d;

    static std::weak_ptr<InstrumentDB> s_multiSingletonInstance;
};

} // namespace Toneforge

/*
 * Stores sound definitions grouped by instrument id and builds instruments from them. Definitions
 * come in singly or from the files of a directory; instrument then creates one sound for each
 * definition under an id, while soundDefinition looks up a single definition by its expression.
 * Each public method that touches the map holds the one mutex while it does so. The shared
 * database is held here only by a weak pointer, so it lives as long as someone uses it, and a
 * later instance call starts with an empty one.
 */
#include <Toneforge/InstrumentDB.h>

#include <Toneforge/Expression.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <Basalt/Trace.h>
#include <Basalt/WeakSingleton.h>
#include <Voicebook/Technique.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <vector>

namespace Toneforge {

namespace {

// Passed to createSound for each definition, so the number is per sound and not per instrument:
// three definitions ask for 64 voices each.
constexpr int voicesPerSound = 64;

using Definitions = std::vector<std::shared_ptr<SoundDefinition>>;

} // namespace

class InstrumentDB::D
{
public:
    // Takes no lock: the caller must hold the mutex.
    bool hasEqualForSynthesis(const InstrumentDefinitionId& id, const Expression& expression) const;

    // Each list keeps the order of adding, which is also the order in which instrument adds the
    // sounds and so decides ties between them.
    QMap<InstrumentDefinitionId, Definitions> definitions;
    // Recursive because loadInstrumentsFromDirectory holds it while it calls addSoundDefinition,
    // which locks it again; a plain mutex would deadlock there. Mutable so that the const lookups
    // can lock it.
    mutable QRecursiveMutex mutex;
};

bool InstrumentDB::D::hasEqualForSynthesis(const InstrumentDefinitionId& id, const Expression& expression) const
{
    const auto found = definitions.constFind(id);
    if (found == definitions.cend())
        return false;
    for (const std::shared_ptr<SoundDefinition>& definition : *found) {
        if (Instrument::equalsForSynthesis(definition->expression(), expression))
            return true;
    }
    return false;
}

std::weak_ptr<InstrumentDB> InstrumentDB::s_multiSingletonInstance;

std::shared_ptr<InstrumentDB> InstrumentDB::instance()
{
    // Every call takes the singleton mutex: the weak pointer is never read while another thread
    // may be storing a new database into it.
    return Basalt::weakSingleton(s_multiSingletonInstance, [] { return std::make_shared<InstrumentDB>(); });
}

InstrumentDB::InstrumentDB()
    : d(std::make_unique<D>())
{ }

InstrumentDB::~InstrumentDB() = default;

// Definitions with equal expressions are accepted side by side, and soundDefinition then returns
// the earlier one. A missing technique is only warned about.
void InstrumentDB::addSoundDefinition(std::shared_ptr<SoundDefinition> definition)
{
    if (!definition) {
        Basalt::Trace::error("InstrumentDB::addSoundDefinition # Null definition");
        return;
    }
    QMutexLocker lock(&d->mutex);
    if (!definition->expression().hasTechnique())
        Basalt::Trace::warning(
            "InstrumentDB::addSoundDefinition # Definition for %s lacks technique", definition->instrumentId().c_str());
    d->definitions[definition->instrumentId()].push_back(std::move(definition));
}

// Replaces everything stored under the id: three definitions become this one.
void InstrumentDB::setSoundDefinition(std::shared_ptr<SoundDefinition> definition)
{
    if (!definition) {
        Basalt::Trace::error("InstrumentDB::setSoundDefinition # Null definition");
        return;
    }
    QMutexLocker lock(&d->mutex);
    // Copied first, because the next statement moves the definition away before the map is
    // indexed.
    const InstrumentDefinitionId id = definition->instrumentId();
    d->definitions[id] = Definitions{std::move(definition)};
}

bool InstrumentDB::hasInstrument(const InstrumentDefinitionId& id) const
{
    QMutexLocker lock(&d->mutex);
    return d->definitions.contains(id);
}

std::size_t InstrumentDB::instrumentCount() const
{
    QMutexLocker lock(&d->mutex);
    return std::size_t(d->definitions.size());
}

// Needs a match in all four fields compared by equalsForSynthesis and has no fallback, unlike
// Instrument::findBestMatch. The result is the stored object itself, so a change to it shows in
// the database.
std::shared_ptr<SoundDefinition> InstrumentDB::soundDefinition(
    const InstrumentDefinitionId& id, const Expression& expression)
{
    QMutexLocker lock(&d->mutex);
    const auto found = d->definitions.constFind(id);
    if (found == d->definitions.cend()) {
        Basalt::Trace::error("InstrumentDB::instrumentDefinition # No definition for %s", id.c_str());
        return nullptr;
    }
    for (const std::shared_ptr<SoundDefinition>& definition : *found) {
        if (Instrument::equalsForSynthesis(definition->expression(), expression))
            return definition;
    }
    Basalt::Trace::error("InstrumentDB::instrumentDefinition # Null definition for %s", id.c_str());
    return nullptr;
}

// Each call builds a separate Instrument. An unknown id gives null without a trace, so the caller
// has to check and report it.
std::shared_ptr<Instrument> InstrumentDB::instrument(const InstrumentDefinitionId& id)
{
    QMutexLocker lock(&d->mutex);
    const auto found = d->definitions.constFind(id);
    if (found == d->definitions.cend() || found->empty())
        return nullptr;
    auto instrument = std::make_shared<Instrument>();
    // A null sound would be traced and left out by addSound, and the remaining ones still added.
    for (const std::shared_ptr<SoundDefinition>& definition : *found)
        instrument->addSound(definition->createSound(voicesPerSound));
    return instrument;
}

// Returns how many definitions were added. A file that cannot be read, lacks an id or repeats a
// stored expression is skipped with a warning, and loading goes on with the next. The mutex is
// held throughout, so other threads' lookups wait until all files are read.
int InstrumentDB::loadInstrumentsFromDirectory(const QString& directory)
{
    QMutexLocker lock(&d->mutex);
    const QFileInfoList entries = QDir(directory).entryInfoList(QStringList{SoundDefinition::fileTypeMask()});
    if (entries.isEmpty()) {
        Basalt::Trace::warning("InstrumentDB::loadInstrumentsFromDirectory # No instrument files in \"%s\"",
            directory.toUtf8().constData());
        return 0;
    }
    int added = 0;
    for (const QFileInfo& entry : entries) {
        const QByteArray path = entry.absoluteFilePath().toUtf8();
        auto definition = std::make_shared<SoundDefinition>();
        if (!definition->readFile(entry.absoluteFilePath())) {
            Basalt::Trace::warning(
                "InstrumentDB::loadInstrumentsFromDirectory # %s Could not be loaded", path.constData());
            continue;
        }
        if (definition->instrumentId().isEmpty()) {
            Basalt::Trace::warning("InstrumentDB::loadInstrumentsFromDirectory # %s lacks id", path.constData());
            continue;
        }
        if (d->hasEqualForSynthesis(definition->instrumentId(), definition->expression())) {
            Basalt::Trace::warning(
                "InstrumentDB::loadInstrumentsFromDirectory # %s has same id as previously loaded instrument",
                path.constData());
            continue;
        }
        if (!definition->expression().hasTechnique()) {
            Basalt::Trace::debug(
                "InstrumentDB::loadInstrumentsFromDirectory # %s Setting technique to Plucked", path.constData());
            // A fresh expression replaces the whole old one, so the other fields read from the
            // file return to their defaults too.
            Expression plucked;
            plucked.technique = Voicebook::Technique::plucked;
            definition->setExpression(plucked);
        }
        addSoundDefinition(std::move(definition));
        ++added;
    }
    return added;
}

} // namespace Toneforge

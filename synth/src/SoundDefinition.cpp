/*
 * Holds the layer stack, identity and expression of an instrument, builds playable sounds from
 * them, and stores them in a versioned stream or file. A change to the stack happens under one
 * recursive mutex, shared with the layers and the sounds, and raises a generation counter; a sound
 * compares that counter with the one it last saw and has fillSound rebuild its voices. Reading
 * parses into a separate record first and swaps it in only on success. The definition must be
 * owned by a shared pointer before layers are added or read or sounds created, because those steps
 * hand out a pointer to it.
 */
#include <Toneforge/SoundDefinition.h>

#include <Toneforge/Expression.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SpaceDB.h>
#include <Toneforge/SpaceEngine.h>

#include <Toneforge/SharedMutexLocker.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QFile>
#include <QRecursiveMutex>
#include <QSaveFile>
#include <QUuid>

#include <atomic>
#include <set>

namespace Toneforge {

namespace {

// A file is this magic, a version number and then the record, which opens with a tag of its own:
// one for version 1, another for the later versions.
const QByteArray fileMagic = QByteArrayLiteral("lumbrin-instrument-definition");
const QByteArray versionOneTag = QByteArrayLiteral("vesta-instrument");
const QByteArray soundTag = QByteArrayLiteral("korvale-sound");
constexpr int fileVersion = 3;
constexpr int tagLimit = 1000000;
constexpr int nameLimit = 500;
constexpr int layerCountLimit = 1000;
// Far above any real instrument; a file beyond it is not read into memory at all.
constexpr qint64 fileSizeLimit = qint64(256) * 1024 * 1024;

bool isKnownVersion(int version)
{
    return version >= 1 && version <= fileVersion;
}

// What one read of the stream form yields; it replaces the definition's own fields only when the
// whole read succeeded.
struct ReadRecord
{
    Expression expression;
    InstrumentDefinitionId id;
    QString name;
    std::vector<std::shared_ptr<LayerDefinition>> layers;
};

// Reads in the order SoundDefinition::write uses: tag, expression from version 2 on, id, name,
// layer count, layers. A change to one has to be made in the other. On failure the record may be
// half filled, and the caller drops it.
bool readRecord(Wirepack::ReadStream& stream, ReadRecord& record)
{
    // The version is not part of the record: the caller must set it on the stream beforehand, as
    // readFile does.
    const int version = stream.applicationDataVersion();
    QByteArray tag;
    const bool tagRead = stream.readByteArray(tag, tagLimit);
    if (!isKnownVersion(version)) {
        Basalt::Trace::error("SoundDefinition::read # Invalid data version %d", version);
        return false;
    }
    const QByteArray& expectedTag = version == 1 ? versionOneTag : soundTag;
    // The flags in the trace show how far the read came before it failed.
    auto failInA = [&](bool idRead, bool nameRead, bool countRead, int count) {
        Basalt::Trace::debug("SoundDefinition::read # Fail in A %s %d %d %d %d %d", tag.constData(), int(tagRead),
            int(idRead), int(nameRead), int(countRead), count);
        return false;
    };
    if (!tagRead || tag != expectedTag)
        return failInA(false, false, false, 0);
    if (version >= 2 && !record.expression.read(stream)) {
        Basalt::Trace::error("SoundDefinition::read # Invalid expression");
        return false;
    }
    if (!stream.readStrId(record.id))
        return failInA(false, false, false, 0);
    if (!stream.readString(record.name, nameLimit))
        return failInA(true, false, false, 0);
    bool countRead = false;
    const qint32 count = stream.read<qint32>(&countRead);
    // A negative count is no empty stack but a broken file: reading it as one would silence the
    // instrument and report success.
    if (!countRead || count < 0 || count > layerCountLimit)
        return failInA(true, true, countRead, count);
    // A voice without layers has no overtones to play: every note would fail. The writer refuses
    // such a stack as well, so no file of ours holds one.
    if (count == 0) {
        Basalt::Trace::error("SoundDefinition::read # \"%s\" has no layers", record.id.c_str());
        return false;
    }
    for (qint32 i = 0; i < count; ++i) {
        // The layers made here have neither the mutex nor the instrument yet; read() attaches both
        // before they go live.
        std::shared_ptr<LayerDefinition> layer = LayerDefinition::create2(stream);
        if (!layer) {
            Basalt::Trace::debug("SoundDefinition::read # Fail in B with %d layers", int(record.layers.size()));
            return false;
        }
        record.layers.push_back(std::move(layer));
    }
    return true;
}

} // namespace

class SoundDefinition::D
{
public:
    QString name;
    InstrumentDefinitionId id;
    // A set of shared pointers: adding a listener twice has no further effect, and it is kept
    // alive until removed.
    std::set<std::shared_ptr<Listener>> listeners;
    std::vector<std::shared_ptr<LayerDefinition>> layers;
    // Raised under the mutex; read by the sounds under it and by others without it.
    std::atomic<unsigned int> generation{0};
    // Recursive because one thread locks it more than once: a sound holds it in prepareForCycle
    // while fillSound takes it again. It is a shared pointer because sounds and layers keep it
    // too.
    const std::shared_ptr<QRecursiveMutex> mutex = std::make_shared<QRecursiveMutex>();
    Expression expression;
};

SoundDefinition::Listener::~Listener() = default;

SoundDefinition::SoundDefinition()
    : d(std::make_unique<D>())
{ }

SoundDefinition::~SoundDefinition() = default;

void SoundDefinition::addLayer(int index, std::shared_ptr<LayerDefinition> definition)
{
    Basalt::Trace::debug("SoundDefinition::addLayer # %d", index);
    insertLayer(index, std::move(definition));
}

// The index -1 lies outside the stack, which insertLayer takes as "append".
void SoundDefinition::addLayerToBack(std::shared_ptr<LayerDefinition> definition)
{
    insertLayer(-1, std::move(definition));
}

// An index outside the stack appends. With three layers, index 1 puts the new one before the
// present second layer, while -1, 3 or 7 all place it at the end and report index 3 to the
// listeners.
void SoundDefinition::insertLayer(int index, std::shared_ptr<LayerDefinition> definition)
{
    if (!definition) {
        Basalt::Trace::error("SoundDefinition::addLayer # Null layer definition");
        return;
    }
    SharedMutexLocker lock(d->mutex);
    // Empty when no shared pointer owns the definition, which includes calls from its constructor.
    // Checked before the layer or the stack is touched, so a refusal changes nothing.
    const std::shared_ptr<SoundDefinition> self = weak_from_this().lock();
    if (!self) {
        Basalt::Trace::error("SoundDefinition::addLayer # The definition is not held by a shared pointer");
        return;
    }
    // Both are set before the layer enters the stack, so no sound gets to build voices from a
    // layer that is not yet attached.
    definition->setMutex(d->mutex);
    definition->setInstrument(self);
    if (index < 0 || size_t(index) >= d->layers.size()) {
        d->layers.push_back(std::move(definition));
        // The listeners need the place the layer really got, not the index that was asked for.
        index = int(d->layers.size()) - 1;
    } else {
        d->layers.insert(d->layers.begin() + index, std::move(definition));
    }
    // Raised before the listeners run, so one that asks for the generation sees the new value.
    // They are called with the mutex held and should not wait for a thread that needs it.
    d->generation.fetch_add(1);
    notifyAdded(index);
}

// Finds the layer by pointer, not by content. One that is not in the stack is ignored, with no new
// generation and no notification. The parameter is a reference of its own, so the layer survives
// the erase and can still be detached.
void SoundDefinition::removeLayer(std::shared_ptr<LayerDefinition> definition)
{
    SharedMutexLocker lock(d->mutex);
    const auto found = std::find(d->layers.begin(), d->layers.end(), definition);
    if (found == d->layers.end())
        return;
    const int index = int(found - d->layers.begin());
    d->layers.erase(found);
    definition->setInstrument(nullptr);
    d->generation.fetch_add(1);
    notifyRemoved(index);
}

void SoundDefinition::notifyAdded(int index) const
{
    // A copy, so a listener that (against the rule) changes the set cannot break the walk.
    const std::set<std::shared_ptr<Listener>> listeners = d->listeners;
    for (const std::shared_ptr<Listener>& listener : listeners)
        listener->layerAdded(index);
}

void SoundDefinition::notifyRemoved(int index) const
{
    const std::set<std::shared_ptr<Listener>> listeners = d->listeners;
    for (const std::shared_ptr<Listener>& listener : listeners)
        listener->layerRemoved(index);
}

// A null listener is ignored here, so the notify loops can call each entry without a check.
void SoundDefinition::addListener(std::shared_ptr<Listener> listener)
{
    if (listener)
        d->listeners.insert(std::move(listener));
}

void SoundDefinition::removeListener(std::shared_ptr<Listener> listener)
{
    d->listeners.erase(listener);
}

// Null for an index past the end, which can also happen when the stack shrank after the caller
// asked for its size.
std::shared_ptr<LayerDefinition> SoundDefinition::layer(size_t index) const
{
    SharedMutexLocker lock(d->mutex);
    return index < d->layers.size() ? d->layers[index] : nullptr;
}

// Returns a copy of the list, so a caller can walk it while the stack changes; the layer
// definitions themselves are shared.
std::vector<std::shared_ptr<LayerDefinition>> SoundDefinition::layerDefinitions() const
{
    SharedMutexLocker lock(d->mutex);
    return d->layers;
}

size_t SoundDefinition::layerDefinitionCount() const
{
    return d->layers.size();
}

// Makes fresh layer objects on each call, so voices do not share playing state through this list.
// Takes no lock, as fillSound already holds it. The result can be shorter than the stack, so its
// indices need not match those of the definitions.
std::vector<std::shared_ptr<Layer>> SoundDefinition::createVoiceLayers() const
{
    std::vector<std::shared_ptr<Layer>> layers;
    layers.reserve(d->layers.size());
    for (const std::shared_ptr<LayerDefinition>& definition : d->layers) {
        // A type that makes no layer object (the base class traces it) is left out of the voice
        // rather than called through a null pointer on every note.
        if (std::shared_ptr<Layer> layer = definition->createLayer())
            layers.push_back(std::move(layer));
    }
    return layers;
}

std::shared_ptr<Sound> SoundDefinition::createSound(int polyphony)
{
    std::shared_ptr<SoundDefinition> self = weak_from_this().lock();
    if (!self) {
        Basalt::Trace::error("SoundDefinition::createSound # The definition is not held by a shared pointer");
        return nullptr;
    }
    // The sound keeps the definition alive through this pointer.
    auto sound = std::make_shared<Sound>(std::move(self));
    fillSound(*sound, polyphony);
    return sound;
}

// Serves both a new sound and a refill after a stack change. Old voices are dropped and each new
// one gets its own set of layers; zero or negative polyphony leaves none.
void SoundDefinition::fillSound(Sound& sound, int polyphony)
{
    SharedMutexLocker lock(d->mutex);
    // From here on the sound locks the definition's own mutex, so its notes and cycles cannot
    // overlap a layer change.
    sound.m_mutex = d->mutex;
    sound.clearPolyphony();
    sound.m_voices.reserve(size_t(std::max(polyphony, 0)));
    // One slot for each voice, so prepareForCycle can list them all without allocating during
    // playback.
    sound.m_voicesToPlay.reserve(size_t(std::max(polyphony, 0)));
    for (int i = 0; i < polyphony; ++i)
        sound.addOneNoteToPolyphony(createVoiceLayers());
    // An engine chosen earlier survives a refill; only a sound without one gets the default.
    if (!sound.m_space)
        sound.m_space = SpaceDB::create(SpaceId("mono"));
}

unsigned int SoundDefinition::generation() const
{
    return d->generation.load();
}

const InstrumentDefinitionId& SoundDefinition::instrumentId() const
{
    return d->id;
}

void SoundDefinition::setInstrumentId(const InstrumentDefinitionId& id)
{
    d->id = id;
}

// An id that is already set is kept, so the instrument stays the same one for whoever refers to
// it.
void SoundDefinition::ensureInstrumentId()
{
    if (d->id.isEmpty())
        d->id = InstrumentDefinitionId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
}

const Expression& SoundDefinition::expression() const
{
    return d->expression;
}

// Does not raise the generation, so sounds keep their voices when only the expression changes.
void SoundDefinition::setExpression(const Expression& expression)
{
    d->expression = expression;
}

void SoundDefinition::debugPrint() const
{
    SharedMutexLocker lock(d->mutex);
    for (size_t i = 0; i < d->layers.size(); ++i) {
        const LayerDefinition* layer = d->layers[i].get();
        Basalt::Trace::info("SoundDefinition::debugPrint # \"%s\" %p layer [%d] %s %p", d->id.c_str(),
            static_cast<const void*>(this), int(i), Basalt::typeName(*layer).constData(),
            static_cast<const void*>(layer));
    }
}

// Everything that can refuse the write is checked before the first byte, so a false result leaves
// the stream as it was. The field order is the one readRecord expects.
bool SoundDefinition::write(Wirepack::WriteStream& stream) const
{
    SharedMutexLocker lock(d->mutex);
    if (d->layers.empty()) {
        Basalt::Trace::error("SoundDefinition::write # \"%s\" has no layers, and would not read back", d->id.c_str());
        return false;
    }
    for (size_t i = 0; i < d->layers.size(); ++i) {
        if (!LayerPlugin::find(d->layers[i].get())) {
            Basalt::Trace::error(
                "SoundDefinition::write # Layer %d of \"%s\" has no registered type", int(i), d->id.c_str());
            return false;
        }
    }
    // Version 1 has no place for the expression, so it is dropped there; reading such data back
    // keeps whatever expression the definition has then.
    if (stream.applicationDataVersion() == 1) {
        stream.writeByteArray(versionOneTag);
    } else {
        stream.writeByteArray(soundTag);
        d->expression.write(stream);
    }
    stream.writeStrId(d->id);
    stream.writeByteArray(Wirepack::WriteStream::boundedUtf8(d->name, nameLimit)); // every name reads back
    stream.write<qint32>(qint32(d->layers.size()));
    // Every layer's type was found registered above, the one thing a layer's write can refuse.
    for (const std::shared_ptr<LayerDefinition>& layer : d->layers)
        (void)layer->write(stream);
    return true;
}

// Any failure leaves the definition as it was, because the fields are replaced only after the
// whole record was read and the owner found.
bool SoundDefinition::read(Wirepack::ReadStream& stream)
{
    ReadRecord record;
    record.expression = d->expression; // version 1 carries none and keeps the definition's own
    if (!readRecord(stream, record))
        return false;

    // Taken only after parsing, so a long read does not hold up the sounds that share the mutex.
    SharedMutexLocker lock(d->mutex);
    if (!record.layers.empty()) {
        const std::shared_ptr<SoundDefinition> self = weak_from_this().lock();
        if (!self) {
            Basalt::Trace::error("SoundDefinition::read # The definition is not held by a shared pointer");
            return false;
        }
        for (const std::shared_ptr<LayerDefinition>& layer : record.layers) {
            layer->setMutex(d->mutex);
            layer->setInstrument(self);
        }
    }
    d->expression = record.expression;
    d->id = record.id;
    d->name = record.name;
    // The old layers move into the record, which was declared before the lock and so is destroyed
    // after it: they are released with the mutex already free.
    d->layers.swap(record.layers);
    // One step for the whole new stack. The sounds notice it by this number; layerAdded and
    // layerRemoved are not called.
    d->generation.fetch_add(1);
    return true;
}

// The record is built in memory first, so a definition that write() refuses never touches the
// file.
bool SoundDefinition::writeFile(const QString& path) const
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    stream.writeByteArray(fileMagic);
    stream.write<qint32>(fileVersion);
    // Must equal the number written just before: write() picks tag and fields by it, and readFile
    // sets the stored number on its own stream.
    stream.setApplicationDataVersion(fileVersion);
    if (!write(stream))
        return false;

    const QByteArray data = stream.tmpData();
    // Writes to a temporary file that replaces the target only on commit, so an existing
    // instrument survives a failed save.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Basalt::Trace::error("SoundDefinition::writeFile # Could not open \"%s\": %s", qUtf8Printable(path),
            qUtf8Printable(file.errorString()));
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        Basalt::Trace::error("SoundDefinition::writeFile # Could not write \"%s\": %s", qUtf8Printable(path),
            qUtf8Printable(file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

bool SoundDefinition::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Checked before readAll, which would otherwise load the whole file into memory.
    if (file.size() > fileSizeLimit) {
        Basalt::Trace::error("SoundDefinition::readFile # \"%s\" is too large for an instrument (%lld bytes)",
            qUtf8Printable(path), static_cast<long long>(file.size()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    Wirepack::ReadStream stream(bytes);
    QByteArray magic;
    // Returns without a trace, as does a file that cannot be opened; the caller has only the false
    // result to go by.
    if (!stream.readByteArray(magic, tagLimit) || magic != fileMagic)
        return false;
    const qint32 version = stream.read<qint32>();
    if (!isKnownVersion(version)) {
        Basalt::Trace::error("SoundDefinition::readFile # Invalid data version");
        return false;
    }
    stream.setApplicationDataVersion(version);
    return read(stream);
}

QString SoundDefinition::fileTypeSuffix()
{
    return QStringLiteral("lmb");
}

// Must agree with fileTypeSuffix, which gives the same ending without the dot.
QString SoundDefinition::fileTypeMask()
{
    return QStringLiteral("*.lmb");
}

const std::shared_ptr<QRecursiveMutex>& SoundDefinition::mutex() const
{
    return d->mutex;
}

} // namespace Toneforge

/*
 * Saves and restores layer definitions as a plugin id followed by parameters, and creates new ones
 * through the LayerPlugin registry. The id comes from the object's own class, so a definition
 * whose class has no registered plugin cannot be written. Loading reads the id to pick a plugin,
 * rewinds, and lets the new object read the same id again and compare it with its own.
 */
#include <Toneforge/LayerDefinition.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/SoundDefinition.h>

#include <Toneforge/SharedMutexLocker.h>

#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Toneforge {

LayerDefinition::LayerDefinition() = default;

// The enable_shared_from_this base starts fresh, so shared_from_this() does not work on the copy
// until a shared_ptr owns it.
LayerDefinition::LayerDefinition(const LayerDefinition& other)
    : std::enable_shared_from_this<LayerDefinition>()
    , m_mutex(other.m_mutex.load())
    , m_owner(other.m_owner.load())
{ }

LayerDefinition& LayerDefinition::operator=(const LayerDefinition& other)
{
    m_mutex.store(other.m_mutex.load());
    m_owner.store(other.m_owner.load());
    return *this;
}

LayerDefinition::~LayerDefinition() = default;

std::shared_ptr<Layer> LayerDefinition::createLayer()
{
    Basalt::Trace::fatal("LayerDefinition::createLayer # must be overridden");
    return nullptr;
}

void LayerDefinition::setSampleRate(float) { }

bool LayerDefinition::write(Wirepack::WriteStream& stream) const
{
    // Looked up before anything is written, so a failure here leaves the stream untouched.
    const LayerPluginId id = type();
    if (id.isEmpty())
        return false;
    stream.writeStrId(id);
    writeParameters(stream);
    return true;
}

bool LayerDefinition::read(Wirepack::ReadStream& stream)
{
    // Taken before the id is read and held across readParameters, so the parameters change under
    // the lock.
    SharedMutexLocker lock(mutex());
    LayerPluginId id;
    const bool idRead = stream.readStrId(id);
    const LayerPluginId ownId = type();
    if (idRead && id == ownId)
        return readParameters(stream);
    Basalt::Trace::debug("LayerDefinition::read # Incorrect id for %s", ownId.c_str());
    return false;
}

std::shared_ptr<LayerDefinition> LayerDefinition::create2(Wirepack::ReadStream& stream)
{
    const int start = stream.pos();
    LayerPluginId id;
    const bool idRead = stream.readStrId(id);
    if (!idRead || id.isEmpty()) {
        Basalt::Trace::debug("LayerDefinition::create2 # start failed [%s] %d", id.c_str(), int(idRead));
        return nullptr;
    }
    std::shared_ptr<LayerDefinition> definition = create2(id);
    if (!definition) {
        Basalt::Trace::debug("LayerDefinition::create2 # Could not create [%s]", id.c_str());
        return nullptr;
    }
    // read() expects the id at the current position, so the stream goes back to where the id
    // began.
    stream.setPos(start);
    if (!definition->read(stream)) {
        Basalt::Trace::debug("LayerDefinition::create2 # Could not read [%s]", id.c_str());
        return nullptr;
    }
    return definition;
}

std::shared_ptr<LayerDefinition> LayerDefinition::create2(const LayerPluginId& id)
{
    const LayerPlugin* plugin = LayerPlugin::find(id);
    if (!plugin) {
        Basalt::Trace::error("LayerDefinition::create2 # No factory object with id \"%s\"", id.c_str());
        return nullptr;
    }
    return plugin->createLayer();
}

LayerPluginId LayerDefinition::type() const
{
    return LayerPlugin::id(this);
}

std::shared_ptr<SoundDefinition> LayerDefinition::instrument() const
{
    // The owner is held weakly: the result is null once it is gone or if none was set.
    return m_owner.load().lock();
}

void LayerDefinition::setInstrument(std::shared_ptr<SoundDefinition> owner)
{
    m_owner.store(owner);
}

} // namespace Toneforge

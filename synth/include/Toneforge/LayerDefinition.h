#pragma once

#include <Toneforge/LayerPluginId.h>
#include <Toneforge/toneforge_export.h>

#include <atomic>
#include <memory>

class QRecursiveMutex;

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Toneforge {

class Layer;
class SoundDefinition;

// The parameters of one layer of a sound definition, shared by the layer objects of all voices. A
// layer type derives from it, registers a LayerPlugin for its class, and writes and reads its own
// parameters behind the plug-in id that write() and create2() put in front of them.
//
// Once the definition joins a sound definition it shares that definition's recursive mutex: the
// sounds hold it around every layer callback, so a layer type that changes its parameters from an
// editor or reads them outside a callback takes it too (copy the pointer, lock it when it is set).
class TONEFORGE_EXPORT LayerDefinition : public std::enable_shared_from_this<LayerDefinition>
{
public:
    LayerDefinition();
    // The copy shares the mutex and the sound definition of its source.
    LayerDefinition(const LayerDefinition& other);
    LayerDefinition& operator=(const LayerDefinition& other);
    virtual ~LayerDefinition();

    // A new per-voice object of the layer type; every layer type overrides it.
    [[nodiscard]] virtual std::shared_ptr<Layer> createLayer();
    // Nothing in the engine calls it; layer types that depend on the rate may.
    virtual void setSampleRate(float rate);

    // The plug-in id, then the parameters. False, with nothing written, when the definition's class
    // is not registered: such a layer could never be read back.
    [[nodiscard]] bool write(Wirepack::WriteStream& stream) const;
    // The plug-in id, which must be this definition's own, then the parameters; under the mutex.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    // One layer of any registered type from the stream; null, with a trace, when the id names no
    // registered type or the parameters cannot be read.
    [[nodiscard]] static std::shared_ptr<LayerDefinition> create2(Wirepack::ReadStream& stream);
    // A new definition with default parameters of the registered type id; null when there is none.
    [[nodiscard]] static std::shared_ptr<LayerDefinition> create2(const LayerPluginId& id);

    // The plug-in id of this definition's class; empty when the class is not registered.
    LayerPluginId type() const;

    // The sound definition that holds this layer, or null.
    std::shared_ptr<SoundDefinition> instrument() const;
    void setInstrument(std::shared_ptr<SoundDefinition> owner);

    // The shared mutex of the owning sound definition; null before the definition joins one. A copy:
    // a definition shared by several sound definitions may be handed another mutex while a sound
    // on another thread is about to lock this one.
    std::shared_ptr<QRecursiveMutex> mutex() const { return m_mutex.load(); }

protected:
    virtual void writeParameters(Wirepack::WriteStream& stream) const = 0;
    // False when anything is missing or out of range.
    [[nodiscard]] virtual bool readParameters(Wirepack::ReadStream& stream) = 0;

private:
    friend class SoundDefinition;
    void setMutex(std::shared_ptr<QRecursiveMutex> mutex) { m_mutex.store(std::move(mutex)); }

    std::atomic<std::shared_ptr<QRecursiveMutex>> m_mutex;
    std::atomic<std::weak_ptr<SoundDefinition>> m_owner;
};

} // namespace Toneforge

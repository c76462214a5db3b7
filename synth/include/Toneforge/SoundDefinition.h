#pragma once

#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/toneforge_export.h>

#include <Patterns/NotCopyable.h>

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class QRecursiveMutex;

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Toneforge {

class Expression;
class Layer;
class LayerDefinition;
class Sound;

// The recipe of one sound of an instrument: an ordered stack of layer definitions, the expression the
// sound is meant for, the id of the instrument it belongs to and a name. Stored in instrument
// definition files (".lmb").
//
// The definition owns one recursive mutex and shares it with its layer definitions and with every
// sound filled from it. Stack edits, reads, writes and the sounds' note and cycle work on the audio
// thread all take it, so an editor can change the stack while the sound plays; each stack change
// raises the generation, and the sounds rebuild their voices at their next cycle.
//
// Always held by a std::shared_ptr (std::make_shared): adding layers, reading and making sounds use
// shared_from_this().
class TONEFORGE_EXPORT SoundDefinition : public std::enable_shared_from_this<SoundDefinition>,
                                         private Patterns::NotCopyable
{
public:
    // Told of every insertion and removal, on the thread that changes the stack and with the mutex
    // held. A listener must not add or remove listeners of the same definition from inside a call.
    class TONEFORGE_EXPORT Listener
    {
    public:
        virtual ~Listener();
        // A layer was inserted at index; the stack holds it already.
        virtual void layerAdded(int index) = 0;
        // The layer that was at index has been taken out.
        virtual void layerRemoved(int index) = 0;
    };

    SoundDefinition();
    virtual ~SoundDefinition();

    // An index below 0 or at or beyond the count appends.
    void addLayer(int index, std::shared_ptr<LayerDefinition> definition);
    void addLayerToBack(std::shared_ptr<LayerDefinition> definition);
    // Takes the layer out by pointer identity; nothing happens when it is not in the stack.
    void removeLayer(std::shared_ptr<LayerDefinition> definition);

    // Held strongly; a listener is kept once however often it is added.
    void addListener(std::shared_ptr<Listener> listener);
    void removeListener(std::shared_ptr<Listener> listener);

    // The definition at index, or null past the end. layerDefinition() is the same.
    std::shared_ptr<LayerDefinition> layer(size_t index) const;
    std::shared_ptr<LayerDefinition> layerDefinition(size_t index) const { return layer(index); }
    std::vector<std::shared_ptr<LayerDefinition>> layerDefinitions() const;
    size_t layerDefinitionCount() const;

    // A new sound of polyphony voices; fillSound rebuilds a sound's voices from the current stack.
    [[nodiscard]] std::shared_ptr<Sound> createSound(int polyphony);
    void fillSound(Sound& sound, int polyphony);

    // Raised by every stack change and every successful read; only grows (and wraps).
    unsigned int generation() const;

    const InstrumentDefinitionId& instrumentId() const;
    void setInstrumentId(const InstrumentDefinitionId& id);
    // Gives a definition without an id a new UUID (36 characters, without braces).
    void ensureInstrumentId();

    const Expression& expression() const;
    // Does not raise the generation: the expression only files the sound, it does not shape it.
    void setExpression(const Expression& expression);

    // One info line per layer.
    void debugPrint() const;

    // The stream form of the definition, at the stream's application data version (1 to 3). False,
    // with nothing written, when a layer's class is not registered.
    [[nodiscard]] bool write(Wirepack::WriteStream& stream) const;
    // Reads into a fresh record and takes it over only when everything was read, so a failed read
    // leaves the definition as it was. Listeners are not called.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    // Replaces the file only when every byte has reached the disk; the old file stays otherwise.
    // False when the file cannot be written or read, or holds no definition; the definition then
    // stays as it was.
    [[nodiscard]] bool writeFile(const QString& path) const;
    [[nodiscard]] bool readFile(const QString& path);

    static QString fileTypeSuffix();
    static QString fileTypeMask();

    const std::shared_ptr<QRecursiveMutex>& mutex() const;

private:
    void insertLayer(int index, std::shared_ptr<LayerDefinition> definition);
    std::vector<std::shared_ptr<Layer>> createVoiceLayers() const;
    void notifyAdded(int index) const;
    void notifyRemoved(int index) const;

    class D;
    std::unique_ptr<D> d;
};

} // namespace Toneforge

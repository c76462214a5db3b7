#pragma once

#include <Audioweave/audioweave_export.h>
#include <Patterns/NotCopyable.h>

#include <QByteArray>
#include <QFuture>
#include <QList>

#include <cstdio>
#include <memory>

namespace Audioweave {

class AudioDriver;
class Module;
class ModuleSamplePlayer;

// The process-wide audio graph. Modules are added with an item that names their input connections;
// every block the audio thread runs each module once, in the order they were added (a module's
// sources were added before it, so this is connection order), zeroing each output buffer first.
// The outputs of end items are mixed into the device output: a one-channel end module is heard on
// every device channel, others channel by channel. The microphone enters through the input
// collector (inCollectId), whose channels are the device's input channels.
//
// Threads: addModule, markDone, samplePlayer, sampleRate, inCollectId from any thread (markDone also
// from the audio thread); startDriver, stopDriver, dumpInfo from the GUI thread or the graph
// worker. The graph worker prepares added modules and stops and releases finished ones; the audio
// thread takes changes in at a block boundary without waiting, and never allocates or frees.
class AUDIOWEAVE_EXPORT DSPNetwork : private Patterns::NotCopyable
{
public:
    static constexpr int framesPerSecond = 44100;
    // The most input or output channels one module may have.
    static constexpr int maxChannels = 64;

    // One input channel of a module fed by an output channel of another module (or of the input
    // collector). Several connections into one input channel are summed.
    struct AUDIOWEAVE_EXPORT NewConnection
    {
        NewConnection(QByteArray sourceId, QByteArray targetId, int sourceChannel = 0, int targetChannel = 0);

        QByteArray sourceId;
        QByteArray targetId;
        int sourceChannel;
        int targetChannel;
    };

    // A module on its way into the graph with its input connections. An end item's outputs go to
    // the device.
    class AUDIOWEAVE_EXPORT Item
    {
    public:
        explicit Item(bool end = false);

        void setModule(std::shared_ptr<Module> module);
        const std::shared_ptr<Module>& module() const { return m_module; }
        // Every connection must end at this item's module.
        void addConnection(const NewConnection& connection);
        const QList<NewConnection>& connections() const { return m_connections; }
        bool isEnd() const { return m_end; }

    private:
        bool m_end;
        std::shared_ptr<Module> m_module;
        QList<NewConnection> m_connections;
    };

    // The one graph, created when nobody holds one; it lives while someone holds it.
    static std::shared_ptr<DSPNetwork> instance();

    // Stops the driver, then every module in the graph.
    ~DSPNetwork();

    // Queues the item for the graph worker, which prepares the module and hands it to the audio
    // thread. The future is fulfilled on the worker: true once the module runs; false (traced) when
    // no driver runs, the item is invalid (no module, an id already in the graph, a connection from
    // an unknown module or channel), prepare or preload returned false, or the module was marked
    // done first; failed with the exception when prepare or preload threw.
    QFuture<bool> addModule(const Item& item);
    QFuture<bool> addModule(const std::shared_ptr<Item>& item);

    // Takes the module out of the graph: it is not processed from the next block on, and the worker
    // stops and releases it soon after. Lock-free; from any thread, the audio thread included.
    static void markDone(const std::shared_ptr<Module>& module);

    int sampleRate() const { return framesPerSecond; }
    // The id of the input collector, for the source of connections that read the device input.
    static QByteArray inCollectId();

    // The graph's own sample player (an end module with two outputs); never empty.
    std::shared_ptr<ModuleSamplePlayer> samplePlayer() const;

    // Opens the driver, makes the graph its renderer and starts it (stopping a running driver
    // first). False, traced, when the driver cannot be opened or started.
    [[nodiscard]] bool startDriver(const std::shared_ptr<AudioDriver>& driver);
    // The driver chosen by the environment: KORVALE_AUDIO_DRIVER=offline gives an offline driver
    // paced in real time (silence in, output discarded); otherwise the sound card. False, traced, as
    // startDriver.
    [[nodiscard]] bool startDefaultDriver();
    // Stops and closes the driver; the modules stay in the graph.
    void stopDriver();
    std::shared_ptr<AudioDriver> driver() const;

    // Blocks until the worker has handled everything it can without the audio thread: queued items
    // prepared, done modules taken out, the resulting change handed over, and what the audio thread
    // took in settled (futures fulfilled, finished modules stopped). For tests that pump the
    // offline driver; false after the time-out.
    bool waitForChanges(int timeoutMilliseconds = 10000);

    // The ids of the modules in the graph, in processing order.
    QList<QByteArray> moduleIds() const;

    // The driver and every module with its connections, then each module's own dumpInfo.
    void dumpInfo(FILE* file) const;

private:
    DSPNetwork();

    class D;
    std::shared_ptr<D> d;
};

} // namespace Audioweave

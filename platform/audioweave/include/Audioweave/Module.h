#pragma once

#include <Audioweave/CallbackTime.h>
#include <Audioweave/audioweave_export.h>
#include <Basalt/BinaryData.h>

#include <QByteArray>

#include <atomic>
#include <cstdio>

namespace Audioweave {

class ModuleGraphAccess;

// The base of every processing module of the audio graph (DSPNetwork). A module is made by its owner,
// held by a std::shared_ptr, given an id and added to the graph with an item; the graph then calls,
// in this order and on these threads:
//   prepare, preload   graph worker thread, once, before the first block;
//   process            audio thread, once per block, until the module is marked done;
//   stop               graph worker thread, once, after the module has left the audio thread.
// The graph releases its reference on the worker as well, so a module is never destroyed by the
// audio thread on the graph's behalf. Modules of one graph are processed one after another on one
// audio thread, so a module may call into another module's objects from its process.
class AUDIOWEAVE_EXPORT Module
{
public:
    Module();
    virtual ~Module();

    // inputs and outputs hold what the graph offers (inputs: one more than the highest input
    // channel its connections feed; outputs: the device's output channels) and receive the counts
    // the module works with. Returning false, or throwing, refuses the module. prepare may allocate
    // and may add further modules; they start only after it returns. The base keeps the offer.
    [[nodiscard]] virtual bool prepare(int& inputs, int& outputs);
    // After a successful prepare, for loading what the first block needs. The base does nothing.
    virtual void preload();
    // A message for the module, answered in answer; the graph sends none itself, hosts call it on
    // their own thread. The base answers nothing.
    virtual void eventProcess(const QByteArray& event, Basalt::BinaryData& answer);
    // One block: in[inputs][frames] holds the inputs, out[outputs][frames] is zeroed by the graph
    // before the call, so a module that writes nothing outputs silence. Must not block, allocate or
    // do I/O. frames never exceeds the driver's block size.
    virtual void process(float** in, float** out, int frames, const CallbackTime& time) = 0;
    // Indented plain-text lines about the module. The base writes its id and channel counts.
    virtual void dumpInfo(FILE* file) const;
    // After the module left the graph. False when it did not stop cleanly, which the graph traces.
    // The base returns true.
    [[nodiscard]] virtual bool stop();

    // The id that connections name. Set it before the module is added; the base gives a unique
    // "module-N".
    void setId(const QByteArray& id);
    const QByteArray& id() const { return m_id; }

    // The graph's sample rate (44100).
    int sampleRate() const { return m_sampleRate; }

    // The counts prepare settled on (0 before).
    int inputCount() const { return m_inputCount; }
    int outputCount() const { return m_outputCount; }

    // True once DSPNetwork::markDone was called for the module.
    bool isDone() const { return m_done.load(std::memory_order_relaxed); }

private:
    friend class ModuleGraphAccess;

    QByteArray m_id;
    int m_sampleRate;
    int m_inputCount = 0;
    int m_outputCount = 0;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_inGraph{false};
};

} // namespace Audioweave

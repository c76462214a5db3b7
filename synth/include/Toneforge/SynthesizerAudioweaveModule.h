#pragma once

#include <Toneforge/MusicEventReceiver.h>
#include <Toneforge/toneforge_export.h>

#include <Audioweave/Module.h>
#include <Basalt/Mutex.h>
#include <Patterns/NotCopyable.h>

#include <QMutex>

#include <list>
#include <memory>

namespace Toneforge {

class MusicEvent;
class Synthesizer;

// Runs a synthesizer in the audio graph: one output channel, no input. Any thread hands it control
// events (an on-screen keyboard, a MIDI input, a game); each block the module gives the synthesizer
// the events queued since the last block, oldest first, then prepares and renders the cycle into
// its output.
//
// Its id is "synthmodule-" and a random UUID without braces.
//
// The audio thread never waits here. It takes synthesizerMutex() only when it is free: while
// another thread holds it (to change the synthesizer's instruments or settings) the block stays
// silent and the queued events wait for the next block. Likewise, when a producer holds the queue
// for its one append, the events wait a block and the cycle is rendered all the same.
class TONEFORGE_EXPORT SynthesizerAudioweaveModule : public Audioweave::Module,
                                                     private Patterns::NotCopyable,
                                                     public MusicEventReceiver
{
public:
    SynthesizerAudioweaveModule();
    ~SynthesizerAudioweaveModule() override;

    // Set-up before the module joins the graph: no lock is taken. Once it runs, replace the
    // synthesizer only while holding synthesizerMutex().
    void setSynthesizer(std::shared_ptr<Synthesizer> synthesizer);
    std::shared_ptr<Synthesizer> synthesizer() const;

    // Held by every block while it runs. Code that changes the synthesizer while the module is in
    // the graph holds it meanwhile, and never while it is inside processMusicEvent.
    QMutex& synthesizerMutex();

    // No input, one output. Sets the synthesizer (when there is one) to one output channel and
    // prepares it for operation. Always true.
    [[nodiscard]] bool prepare(int& inputs, int& outputs) override;
    // Without a synthesizer nothing happens: events keep waiting and the output stays as the graph
    // left it (silence).
    void process(float** in, float** out, int frames, const Audioweave::CallbackTime& time) override;
    // The synthesizer's lines, when there is one.
    void dumpInfo(FILE* file) const override;

    // From any thread. Queues a copy of the event, so the producer may reuse its event object right
    // away; the copy reaches the synthesizer at the start of a later block. A null event, or one of
    // a type the synthesizer does not know, is traced and dropped.
    void processMusicEvent(std::shared_ptr<MusicEvent> event) override;

private:
    using EventList = std::list<std::shared_ptr<MusicEvent>>;

    void dispatchQueuedEvents();

    Basalt::Mutex m_eventQueueMutex{false};
    EventList m_eventQueue;
    // Events the audio thread has dispatched. It only moves them here (no free on the audio thread);
    // the next producer takes them out and releases them on its own thread.
    EventList m_dispatchedEvents;
    QMutex m_synthesizerMutex;
    std::shared_ptr<Synthesizer> m_synthesizer;
};

} // namespace Toneforge

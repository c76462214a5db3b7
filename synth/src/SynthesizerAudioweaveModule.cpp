/*
 * Connects a Synthesizer to the audio callback and carries music events to it from other threads.
 * processMusicEvent copies an event into m_eventQueue; process later plays the queue, then
 * prepares and calculates the cycle. Played events move to m_dispatchedEvents, to be freed by a
 * later processMusicEvent rather than in the callback. m_eventQueueMutex guards both lists, while
 * process holds m_synthesizerMutex as long as it uses the synthesizer.
 */
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Toneforge/Synthesizer.h>

#include "MusicEventCopy.h"

#include <Basalt/Guard.h>
#include <Basalt/Trace.h>

#include <QUuid>

namespace Toneforge {

SynthesizerAudioweaveModule::SynthesizerAudioweaveModule()
{
    setId("synthmodule-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
}

SynthesizerAudioweaveModule::~SynthesizerAudioweaveModule() = default;

void SynthesizerAudioweaveModule::setSynthesizer(std::shared_ptr<Synthesizer> synthesizer)
{
    m_synthesizer = std::move(synthesizer);
}

std::shared_ptr<Synthesizer> SynthesizerAudioweaveModule::synthesizer() const
{
    return m_synthesizer;
}

QMutex& SynthesizerAudioweaveModule::synthesizerMutex()
{
    return m_synthesizerMutex;
}

bool SynthesizerAudioweaveModule::prepare(int& inputs, int& outputs)
{
    // The synthesizer is given the same output count, since calculateCycle writes that many
    // buffers.
    inputs = 0;
    outputs = 1;
    if (m_synthesizer) {
        m_synthesizer->setOutputChannels(1);
        m_synthesizer->prepareForOperation();
    }
    return true;
}

void SynthesizerAudioweaveModule::process(float**, float** out, int frames, const Audioweave::CallbackTime&)
{
    // Only tries the lock, because waiting would stall the audio callback; queued events stay for
    // a later cycle.
    if (!m_synthesizerMutex.tryLock())
        return;
    if (m_synthesizer) {
        // Events go first, so that a note queued by now can sound in this cycle.
        dispatchQueuedEvents();
        m_synthesizer->prepareForCycle(frames);
        m_synthesizer->calculateCycle(out);
    }
    m_synthesizerMutex.unlock();
}

void SynthesizerAudioweaveModule::dispatchQueuedEvents()
{
    // If a sender holds the queue, its events wait for a later cycle and this one is still
    // rendered.
    Basalt::TryGuard guard(m_eventQueueMutex);
    if (!guard.owns())
        return;
    for (const std::shared_ptr<MusicEvent>& event : m_eventQueue)
        m_synthesizer->control(event);
    // Moving the nodes allocates and frees nothing.
    m_dispatchedEvents.splice(m_dispatchedEvents.end(), m_eventQueue);
}

void SynthesizerAudioweaveModule::dumpInfo(FILE* file) const
{
    if (m_synthesizer)
        m_synthesizer->dumpInfo(file);
}

void SynthesizerAudioweaveModule::processMusicEvent(std::shared_ptr<MusicEvent> event)
{
    if (!event) {
        Basalt::Trace::error("SynthesizerAudioweaveModule::processMusicEvent # Null event");
        return;
    }
    // The copy and the list node are made, and the dispatched events released, outside the lock,
    // so the audio thread finds the queue busy only for the splices.
    EventList incoming;
    incoming.push_back(copyMusicEvent(*event));
    if (!incoming.back()) {
        Basalt::Trace::error(
            "SynthesizerAudioweaveModule::processMusicEvent # Unknown event type %d", int(event->type()));
        return;
    }
    EventList released;
    {
        Basalt::Guard guard(m_eventQueueMutex);
        m_eventQueue.splice(m_eventQueue.end(), incoming);
        released.swap(m_dispatchedEvents);
    }
}

} // namespace Toneforge

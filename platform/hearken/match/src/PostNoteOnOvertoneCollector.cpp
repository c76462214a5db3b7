/*
 * Watches the note-ons of one synthesizer channel and tells listeners with which sinusoidal
 * overtones each note started, and at which output sample. It works in two steps per cycle:
 * control only queues the note, and calculateCycle then looks up the voice that took it and reads
 * the overtones there. Each cycle ends by emptying the queue and advancing the sample count, so a
 * start is known to the cycle, not to the sample within it.
 */
#include <Hearken/PostNoteOnOvertoneCollector.h>

#include <Toneforge/Context.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/Voice.h>

#include <algorithm>
#include <cmath>

namespace Hearken {

std::int64_t PostNoteOnOvertoneCollector::addListener(Listener listener)
{
    return m_listeners.add(std::move(listener));
}

bool PostNoteOnOvertoneCollector::removeListener(std::int64_t id)
{
    return m_listeners.remove(id);
}

void PostNoteOnOvertoneCollector::prepareForOperation(Toneforge::Synthesizer&)
{
    // Start samples are counted from the latest prepare, and notes queued before it are dropped.
    m_outputSamples = 0;
    m_pendingCount = 0;
}

void PostNoteOnOvertoneCollector::control(Toneforge::Synthesizer& synthesizer,
                                          std::shared_ptr<Toneforge::MusicEvent> event)
{
    if (!event || event->type() != Toneforge::MusicEvent::NoteOnType || event->channel() != watchedChannel)
        return;
    if (m_pendingCount >= maxPendingNotes)
        return; // more notes in one cycle than a click track plays: the rest go unreported
    const auto& noteOn = static_cast<const Toneforge::NoteOn&>(*event);
    // The synthesizer counted this note-on before the voice took it, so the voice carries the count.
    m_pending[size_t(m_pendingCount++)] = {noteOn.noteNumber(), m_outputSamples, synthesizer.context().noteOnCount()};
}

const Toneforge::Voice* PostNoteOnOvertoneCollector::findVoice(Toneforge::Synthesizer& synthesizer,
                                                               const PendingNote& note) const
{
    const std::shared_ptr<Toneforge::Instrument> instrument = synthesizer.instrument(watchedChannel);
    if (!instrument)
        return nullptr;
    for (size_t s = 0; s < instrument->soundCount(); ++s) {
        const Toneforge::Sound* sound = instrument->sound(s).get();
        if (!sound)
            continue;
        for (const Toneforge::Voice* voice : sound->voicesToPlay()) {
            // The key alone could match an older voice of the same pitch that is still active; the
            // note-on count tells the two apart.
            if (voice->isActive() && voice->key() == note.key && voice->noteOnIndex() == note.noteOnCount)
                return voice;
        }
    }
    return nullptr;
}

void PostNoteOnOvertoneCollector::report(const Toneforge::Voice& voice, const PendingNote& note)
{
    ClickDetector::ClickInfo info;
    info.key = int(note.key);
    info.startSample = note.startSample;
    // Skipped overtones take no slot: if the first of three is rejected, the other two move up to
    // the front. The listeners are called even if none is accepted.
    for (size_t i = 0; i < voice.overtoneCount() && info.overtoneCount < ClickDetector::maxOvertones; ++i) {
        const Toneforge::Voice::OverToneParameters& overtone = voice.overtoneParameters(i);
        // Zero, negative, infinite and NaN values are all turned away, so a listener may divide by
        // a frequency or take its logarithm.
        if (!overtone.isSinusoid || !std::isfinite(overtone.frequency) || !(overtone.frequency > 0.0f)
            || !std::isfinite(overtone.amplitude) || !(overtone.amplitude > 0.0f))
            continue;
        info.frequencies[size_t(info.overtoneCount)] = overtone.frequency;
        info.amplitudes[size_t(info.overtoneCount)] = overtone.amplitude;
        ++info.overtoneCount;
    }
    m_listeners.forEach([&info](const Listener& listener) {
        if (listener)
            listener(info);
    });
}

void PostNoteOnOvertoneCollector::calculateCycle(Toneforge::Synthesizer& synthesizer, float**)
{
    for (int i = 0; i < m_pendingCount; ++i) {
        // A note no voice took (out of polyphony) is not reported: it was never heard.
        if (const Toneforge::Voice* voice = findVoice(synthesizer, m_pending[size_t(i)]))
            report(*voice, m_pending[size_t(i)]);
    }
    // Emptied even of notes without a voice, so none is looked for again in a later cycle.
    m_pendingCount = 0;
    // Advances after the cycle's notes were stamped in control: at 512 samples per cycle, a note
    // queued in the third cycle carries 1024.
    m_outputSamples += std::max(0, synthesizer.context().samplesPerCycle());
}

} // namespace Hearken

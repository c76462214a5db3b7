// Playing a track into a synthesizer as song time advances. This runs on the audio thread: nothing
// here allocates while the track stays within the room reserved for active events and sounding notes,
// and nothing waits.

#include "SequenceTrack_p.h"

#include <Scorebase/SongTimeStructure.h>

#include <Toneforge/SynthesizerBase.h>

#include <algorithm>

namespace Scorebase {

void SequenceTrack::start(SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer)
{
    stop(structure, synthesizer);
    d->lastActionIndex = -1;
    const SongTime& now = structure.currentSongTime();
    const auto first = std::find_if(
        d->events.begin(), d->events.end(), [&](const auto& event) { return !(event->beginTime() < now); });
    d->cursor = size_t(first - d->events.begin());
}

void SequenceTrack::update(SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer)
{
    const SongTime now = structure.currentSongTime();
    auto& events = d->events;
    auto& active = d->activeEvents;
    const auto startEventsUntil = [&](const SongTime& until) {
        while (d->cursor < events.size() && !(until < events[d->cursor]->beginTime())) {
            d->lastActionIndex = int(d->cursor);
            const std::shared_ptr<Event>& event = events[d->cursor++];
            active.push_back({event, structure.timeAfterDuration(event->beginTime(), event->durationSixteenths())});
            event->start(*this, structure, synthesizer);
        }
    };
    if (structure.atEnd()) {
        // What begins at the very end of the last bar, such as grace notes after the last note,
        // still sounds.
        startEventsUntil(SongTime(int(structure.measureCount()), 0.0f));
        stop(structure, synthesizer);
        d->cursor = events.size();
        return;
    }

    // Events whose whole duration has passed are finished and leave the active list; the others keep
    // their order.
    size_t kept = 0;
    for (size_t i = 0; i < active.size(); ++i) {
        if (now < active[i].end) {
            active[i].event->update(*this, structure, synthesizer);
            if (kept != i)
                active[kept] = std::move(active[i]);
            ++kept;
        } else {
            active[i].event->finish(*this, structure, synthesizer);
        }
    }
    active.erase(active.begin() + std::ptrdiff_t(kept), active.end());

    startEventsUntil(now);

    // A tie into nothing, or into a note of another key, would otherwise hold its note for good.
    if (isCompleted())
        d->releaseSoundingNotes(synthesizer);
}

void SequenceTrack::stop(SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer)
{
    for (const auto& active : d->activeEvents)
        active.event->finish(*this, structure, synthesizer);
    d->activeEvents.clear();
    d->releaseSoundingNotes(synthesizer);
}

int SequenceTrack::lastActionIndex() const
{
    return d->lastActionIndex;
}

const std::shared_ptr<Toneforge::NoteOn>& SequenceTrack::noteOnCommand() const
{
    return d->noteOnCommand;
}

const std::shared_ptr<Toneforge::NoteOff>& SequenceTrack::noteOffCommand() const
{
    return d->noteOffCommand;
}

void SequenceTrack::sendNoteOn(Toneforge::SynthesizerBase& synthesizer, int channel, int key, float velocity,
    float frequencyOffsetMultiplier, const Toneforge::Expression& expression)
{
    Toneforge::NoteOn& command = *d->noteOnCommand;
    command = Toneforge::NoteOn(channel, key, velocity, frequencyOffsetMultiplier);
    command.expression() = expression;
    d->soundingNotes.push_back({channel, key, velocity});
    synthesizer.control(d->noteOnCommand);
}

void SequenceTrack::sendNoteOff(Toneforge::SynthesizerBase& synthesizer, int channel, int key, float velocity)
{
    auto& sounding = d->soundingNotes;
    const auto it = std::find_if(sounding.begin(), sounding.end(),
        [&](const D::SoundingNote& note) { return note.channel == channel && note.key == key; });
    if (it != sounding.end())
        sounding.erase(it);
    *d->noteOffCommand = Toneforge::NoteOff(channel, key, velocity);
    synthesizer.control(d->noteOffCommand);
}

void SequenceTrack::D::releaseSoundingNotes(Toneforge::SynthesizerBase& synthesizer)
{
    for (const SoundingNote& note : soundingNotes) {
        *noteOffCommand = Toneforge::NoteOff(note.channel, note.key, note.velocity);
        synthesizer.control(noteOffCommand);
    }
    soundingNotes.clear();
}

} // namespace Scorebase

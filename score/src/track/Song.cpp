#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <vector>

namespace Scorebase {

using Basalt::Trace;

class Song::D
{
public:
    std::shared_ptr<SongTimeStructure> m_timing = std::make_shared<SongTimeStructure>();
    std::vector<std::shared_ptr<SequenceTrack>> m_tracks;
};

Song::Song()
    : d(std::make_unique<D>())
{ }

Song::~Song() = default;

void Song::addTrack(std::shared_ptr<SequenceTrack> track)
{
    if (!track) {
        Trace::error("Song::addTrack # No track");
        return;
    }
    d->m_tracks.push_back(std::move(track));
}

size_t Song::trackCount() const
{
    return d->m_tracks.size();
}

std::shared_ptr<SequenceTrack> Song::track(size_t index) const
{
    return index < d->m_tracks.size() ? d->m_tracks[index] : nullptr;
}

void Song::eraseTrack(size_t index)
{
    if (index >= d->m_tracks.size()) {
        Trace::error("Song::eraseTrack # Index %u >= size %u", unsigned(index), unsigned(d->m_tracks.size()));
        return;
    }
    d->m_tracks.erase(d->m_tracks.begin() + std::ptrdiff_t(index));
}

void Song::clearTracks()
{
    d->m_tracks.clear();
}

void Song::clear()
{
    d->m_timing->clear();
    d->m_tracks.clear();
}

std::shared_ptr<SongTimeStructure> Song::timing() const
{
    return d->m_timing;
}

void Song::dumpInfo(FILE* file) const
{
    for (const auto& track : d->m_tracks)
        track->dumpInfo(file);
}

int Song::firstBarWithNotes(bool skipLateStart) const
{
    int first = -1;
    for (const auto& track : d->m_tracks) {
        const int bar = track->firstBarWithNotes(skipLateStart);
        if (bar >= 0 && (first < 0 || bar < first))
            first = bar;
    }
    return first;
}

bool Song::isCompleted() const
{
    return std::all_of(d->m_tracks.begin(), d->m_tracks.end(), [](const auto& track) { return track->isCompleted(); });
}

int Song::notesOnTrackStaff(size_t track, size_t staff) const
{
    if (track >= d->m_tracks.size()) {
        Trace::error("Song::notesOnTrackStaff # Invalid track %d", int(track));
        return 0;
    }
    const auto notes = d->m_tracks[track]->eventsByType<NoteSequenceEvent>();
    return int(std::count_if(notes.begin(), notes.end(),
        [staff](const auto& note) { return note->visual().staff >= 0 && size_t(note->visual().staff) == staff; }));
}

bool Song::prependEmptyBars(int count)
{
    // The tracks are checked before anything moves, so that a refusal leaves the parts in step.
    for (size_t i = 0; i < d->m_tracks.size(); ++i) {
        for (const auto& event : d->m_tracks[i]->eventsRef()) {
            if (!SongTime(event->beginTime()).moveBars(count)) {
                Trace::error("Song::prependEmptyBars # Track %zu has an event at %s that cannot move %d bars", i,
                    event->beginTime().toString().c_str(), count);
                return false;
            }
        }
    }
    if (!d->m_timing->prependEmptyBars(count))
        return false;
    bool done = true;
    for (const auto& track : d->m_tracks)
        done = track->prependEmptyBars(d->m_timing, count) && done;
    return done;
}

void Song::removeTempoChanges()
{
    d->m_timing->removeTempoChanges();
    for (const auto& track : d->m_tracks)
        track->removeTempoChanges();
}

void Song::start(SongTime time, Toneforge::SynthesizerBase& synthesizer)
{
    d->m_timing->start(time);
    for (const auto& track : d->m_tracks)
        track->start(*d->m_timing, synthesizer);
}

void Song::update(float seconds, Toneforge::SynthesizerBase& synthesizer)
{
    d->m_timing->forward(seconds);
    for (const auto& track : d->m_tracks)
        track->update(*d->m_timing, synthesizer);
}

void Song::stop(Toneforge::SynthesizerBase& synthesizer)
{
    for (const auto& track : d->m_tracks)
        track->stop(*d->m_timing, synthesizer);
}

} // namespace Scorebase

/*
 * Holds the tracks of a song together with the one time structure they share, and plays them in
 * step. Playback runs from start(), which sets the song time before the tracks look for their
 * place in it, through repeated update() calls, which move the time on and then let the tracks
 * catch up, to stop(), which ends what still sounds. Edits to bars and tempo go to the time
 * structure and to the tracks, since both hold times. Queries over the whole song are put together
 * from the answers of the single tracks.
 */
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
    // Made with the song and not replaced in the methods below, so they use it without a null
    // test.
    std::shared_ptr<SongTimeStructure> timing = std::make_shared<SongTimeStructure>();
    std::vector<std::shared_ptr<SequenceTrack>> tracks;
};

Song::Song()
    : d(std::make_unique<D>())
{ }

Song::~Song() = default;

void Song::addTrack(std::shared_ptr<SequenceTrack> track)
{
    // The other methods call through the stored pointers without testing them, so a null track
    // must not get into the list.
    if (!track) {
        Trace::error("Song::addTrack # No track");
        return;
    }
    d->tracks.push_back(std::move(track));
}

size_t Song::trackCount() const
{
    return d->tracks.size();
}

std::shared_ptr<SequenceTrack> Song::track(size_t index) const
{
    return index < d->tracks.size() ? d->tracks[index] : nullptr;
}

// Later tracks move down by one, so an index kept from before the call may then name another
// track.
void Song::eraseTrack(size_t index)
{
    if (index >= d->tracks.size()) {
        Trace::error("Song::eraseTrack # Index %u >= size %u", unsigned(index), unsigned(d->tracks.size()));
        return;
    }
    d->tracks.erase(d->tracks.begin() + std::ptrdiff_t(index));
}

void Song::clearTracks()
{
    d->tracks.clear();
}

void Song::clear()
{
    // The time structure is emptied in place, so a pointer handed out by timing() still refers to
    // the song's own structure.
    d->timing->clear();
    d->tracks.clear();
}

std::shared_ptr<SongTimeStructure> Song::timing() const
{
    return d->timing;
}

void Song::dumpInfo(FILE* file) const
{
    for (const auto& track : d->tracks)
        track->dumpInfo(file);
}

int Song::firstBarWithNotes(bool skipLateStart) const
{
    int first = -1;
    for (const auto& track : d->tracks) {
        const int bar = track->firstBarWithNotes(skipLateStart);
        // A negative bar means a track without a match and is passed over: answers of -1, 4 and 2
        // give 2, and -1 remains when no track has one.
        if (bar >= 0 && (first < 0 || bar < first))
            first = bar;
    }
    return first;
}

// A song without tracks counts as completed, since all_of is true for an empty range.
bool Song::isCompleted() const
{
    return std::all_of(d->tracks.begin(), d->tracks.end(), [](const auto& track) { return track->isCompleted(); });
}

int Song::notesOnTrackStaff(size_t track, size_t staff) const
{
    if (track >= d->tracks.size()) {
        Trace::error("Song::notesOnTrackStaff # Invalid track %d", int(track));
        return 0;
    }
    const auto notes = d->tracks[track]->eventsByType<NoteSequenceEvent>();
    // The sign is tested before the cast, because a staff of -1 would turn into a huge size_t.
    return int(std::count_if(notes.begin(), notes.end(),
        [staff](const auto& note) { return note->visual().staff >= 0 && size_t(note->visual().staff) == staff; }));
}

bool Song::prependEmptyBars(int count)
{
    // The tracks are checked before anything moves, so that a refusal leaves the parts in step.
    for (size_t i = 0; i < d->tracks.size(); ++i) {
        for (const auto& event : d->tracks[i]->eventsRef()) {
            // The move is tried on a copy of the begin time, so the event itself stays where it
            // is.
            if (!SongTime(event->beginTime()).moveBars(count)) {
                Trace::error("Song::prependEmptyBars # Track %zu has an event at %s that cannot move %d bars", i,
                    event->beginTime().toString().c_str(), count);
                return false;
            }
        }
    }
    if (!d->timing->prependEmptyBars(count))
        return false;
    bool done = true;
    // The call stands before "&& done" so that the remaining tracks are still moved after one has
    // failed.
    for (const auto& track : d->tracks)
        done = track->prependEmptyBars(d->timing, count) && done;
    return done;
}

void Song::removeTempoChanges()
{
    d->timing->removeTempoChanges();
    for (const auto& track : d->tracks)
        track->removeTempoChanges();
}

void Song::start(SongTime time, Toneforge::SynthesizerBase& synthesizer)
{
    // Must come first: SequenceTrack::start() places its cursor at the first event not earlier
    // than the current song time.
    d->timing->start(time);
    for (const auto& track : d->tracks)
        track->start(*d->timing, synthesizer);
}

void Song::update(float seconds, Toneforge::SynthesizerBase& synthesizer)
{
    // Moved once for all tracks, so that they see the same time in this step.
    d->timing->forward(seconds);
    for (const auto& track : d->tracks)
        track->update(*d->timing, synthesizer);
}

void Song::stop(Toneforge::SynthesizerBase& synthesizer)
{
    for (const auto& track : d->tracks)
        track->stop(*d->timing, synthesizer);
}

} // namespace Scorebase

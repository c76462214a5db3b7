#pragma once

#include <Patterns/NotCopyable.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace Toneforge {
class SynthesizerBase;
}

namespace Scorebase {

class SequenceTrack;
class SongTimeStructure;

// A whole piece: one time structure shared by an ordered list of tracks. Playback and editing calls
// go to the time structure first and then to each track in order. No lock: the song is edited before
// play, and played by one thread at a time.
class SCOREBASE_EXPORT Song : private Patterns::NotCopyable
{
public:
    Song();
    virtual ~Song();

    void addTrack(std::shared_ptr<SequenceTrack> track);
    size_t trackCount() const;
    // Empty for an index not below trackCount().
    std::shared_ptr<SequenceTrack> track(size_t index) const;
    // Later tracks move down by one; an index not below trackCount() is traced and changes nothing.
    void eraseTrack(size_t index);
    void clearTracks();
    // Empties the time structure, which stays the song's, and removes the tracks.
    void clear();
    // The song's own structure, never replaced.
    std::shared_ptr<SongTimeStructure> timing() const;

    void dumpInfo(FILE* file) const;
    // The earliest bar with notes of any track; -1 when none has notes.
    int firstBarWithNotes(bool skipLateStart) const;
    // Every track has played everything; true without tracks.
    bool isCompleted() const;
    // The notes on the staff of the track; 0, with a trace, for a track that does not exist.
    int notesOnTrackStaff(size_t track, size_t staff) const;
    // Empty bars in front of the music, in the time structure and in every track. False, with a
    // trace and nothing changed, when one of them refuses the bars.
    [[nodiscard]] bool prependEmptyBars(int count);
    // One tempo for the whole song.
    void removeTempoChanges();

    // Playback: start once, update with the seconds since the last call, then stop.
    void start(SongTime time, Toneforge::SynthesizerBase& synthesizer);
    void update(float seconds, Toneforge::SynthesizerBase& synthesizer);
    void stop(Toneforge::SynthesizerBase& synthesizer);

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Scorebase

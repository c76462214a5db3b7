#pragma once

#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>

#include <memory>
#include <vector>

namespace Toneforge {
class SoundDefinition;
class SynthesizerBase;
} // namespace Toneforge

namespace Scorebase {

class SequenceTrack;
class Song;
class SongTimeStructure;

// Plays a song into a synthesizer: start at a time, update with the seconds since the last call,
// stop (the tracks send their note-offs). A copy plays the same song.
//
// The synthesize functions render offline: a song, a track against a time structure, or a track
// with one sound, cycle by cycle into mono samples until the song has completed and one more second
// has passed. Notes start and end at cycle boundaries, so their timing is quantised to whole cycles.
// The synthesizer renders at 44100 samples a second; any other sampleRate is refused. The synthesizer
// of the first two must have one output channel and have been prepared for operation by the caller.
// When controlEventCount is given, it receives the synthesizer's control-event count afterwards.
class SCOREBASE_EXPORT Sequencer
{
public:
    Sequencer();
    Sequencer(const Sequencer& other);
    Sequencer& operator=(const Sequencer& other);
    virtual ~Sequencer();

    void setSong(std::shared_ptr<Song> song);

    void start(SongTime time, Toneforge::SynthesizerBase& synthesizer);
    void update(float seconds, Toneforge::SynthesizerBase& synthesizer);
    void stop(Toneforge::SynthesizerBase& synthesizer);
    // Every track has played everything; true without a song.
    bool isCompleted() const;

    // The song is not stopped at the end: notes still sounding are cut off by the end of the buffer.
    // Empty, traced, for a missing song, a cycle below one sample or a rate other than 44100.
    static std::vector<float> synthesize(Toneforge::SynthesizerBase& synthesizer, std::shared_ptr<Song> song,
        int samplesPerCycle, float sampleRate, int* controlEventCount);
    // The track in a song of its own with a copy of the structure.
    static std::vector<float> synthesize(Toneforge::SynthesizerBase& synthesizer, std::shared_ptr<SequenceTrack> track,
        SongTimeStructure& timing, int samplesPerCycle, float sampleRate, int* controlEventCount);
    // A synthesizer of its own with one 64-voice sound of the definition on channel 0: only notes the
    // track sends on channel 0 are heard.
    static std::vector<float> synthesize(std::shared_ptr<SequenceTrack> track, SongTimeStructure& timing,
        std::shared_ptr<Toneforge::SoundDefinition> definition, int samplesPerCycle, float sampleRate,
        int* controlEventCount);

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Scorebase

/*
 * Plays a song on a synthesizer in time steps chosen by the caller, and can also render one
 * straight into a vector of samples. Starting, updating and stopping are passed on to the shared
 * song, and without one they trace an error and do nothing. The synthesize overloads form a chain:
 * a sound definition becomes a synthesizer, a track is wrapped in a song, and the song version
 * runs the loop. That loop starts the song once, then alternates a song update with one calculated
 * cycle until a second of tail has followed the end or the limit is reached.
 */
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Sequencer.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Scorebase {

using Basalt::Trace;

namespace {

constexpr float synthesizerSampleRate = 44100.0f;
constexpr int voicesOfARenderedSound = 64;
// Longer than the song may take before the rendering gives up.
constexpr double graceSeconds = 60.0;

bool cycleMakesSense(int samplesPerCycle, float sampleRate)
{
    // Written as a negated comparison so that NaN is refused too.
    if (samplesPerCycle < 1 || !(sampleRate > 0.0f)) {
        Trace::error("Sequencer::synthesize # Cycle of %d samples at %f a second makes no sense", samplesPerCycle,
            double(sampleRate));
        return false;
    }
    // The synthesizer's time steps are fixed at 44100 a second: at any other rate the song's clock
    // and the sound would disagree.
    if (sampleRate != synthesizerSampleRate) {
        Trace::error("Sequencer::synthesize # The synthesizer renders at %.0f samples a second, not %f",
            double(synthesizerSampleRate), double(sampleRate));
        return false;
    }
    return true;
}

// Whole cycles that fit the limit: 61 seconds at 44100 with 512 samples give 5254. The result is
// at least 1, and the cap keeps the cast within 64 bits.
std::int64_t cycleLimit(double limitSeconds, int samplesPerCycle, float sampleRate)
{
    const double cycles = std::trunc(double(sampleRate) * limitSeconds / samplesPerCycle);
    return cycles < 2.0 ? 1 : std::int64_t(std::min(cycles, 9.0e18));
}

} // namespace

class Sequencer::D
{
public:
    std::shared_ptr<Song> song;
};

Sequencer::Sequencer()
    : d(std::make_unique<D>())
{ }

// The copy gets its own D but shares the Song, so setSong on one leaves the other alone, while
// start and stop through either act on the same song.
Sequencer::Sequencer(const Sequencer& other)
    : d(std::make_unique<D>(*other.d))
{ }

Sequencer& Sequencer::operator=(const Sequencer& other)
{
    *d = *other.d;
    return *this;
}

Sequencer::~Sequencer() = default;

// Only replaces the pointer: the song held before is not stopped and the new one is not started.
void Sequencer::setSong(std::shared_ptr<Song> song)
{
    d->song = std::move(song);
}

void Sequencer::start(SongTime time, Toneforge::SynthesizerBase& synthesizer)
{
    if (!d->song) {
        Trace::error("Sequencer::start # No song");
        return;
    }
    d->song->start(time, synthesizer);
}

void Sequencer::update(float seconds, Toneforge::SynthesizerBase& synthesizer)
{
    if (!d->song) {
        Trace::error("Sequencer::update # No song");
        return;
    }
    d->song->update(seconds, synthesizer);
}

void Sequencer::stop(Toneforge::SynthesizerBase& synthesizer)
{
    if (!d->song) {
        Trace::error("Sequencer::stop # No song");
        return;
    }
    d->song->stop(synthesizer);
}

// Having no song counts as completed, so a caller waiting for the end does not wait forever.
bool Sequencer::isCompleted() const
{
    return !d->song || d->song->isCompleted();
}

// Returns whole cycles of one channel. With 512 samples per cycle the tail takes 87 cycles, 44544
// samples, as 86 stay below 44100. Refused input gives an empty vector and leaves
// controlEventCount untouched; giving up still returns what was rendered.
std::vector<float> Sequencer::synthesize(Toneforge::SynthesizerBase& synthesizer, std::shared_ptr<Song> song,
    int samplesPerCycle, float sampleRate, int* controlEventCount)
{
    if (!song) {
        Trace::error("Sequencer::synthesize # No song");
        return {};
    }
    if (!cycleMakesSense(samplesPerCycle, sampleRate))
        return {};

    std::vector<float> buffer(size_t(samplesPerCycle), 0.0f);
    float* channels[] = {buffer.data()};
    const int tailTarget = int(sampleRate);
    const float secondsPerCycle = float(samplesPerCycle) / sampleRate;

    Sequencer sequencer;
    // The caller's song itself is played, and it is not stopped afterwards.
    sequencer.setSong(song);
    sequencer.start(SongTime(0, 0.0f), synthesizer);
    // Starting rebuilds the beat list, so the duration is taken afterwards: a structure edited
    // without rebuilding would otherwise give a limit that its song outlasts.
    const double limitSeconds = song->timing()->songDurationSeconds() + graceSeconds;
    const std::int64_t limit = cycleLimit(limitSeconds, samplesPerCycle, sampleRate);

    std::vector<float> result;
    std::int64_t cycles = 0;
    std::int64_t tail = 0;
    while (tail < tailTarget) {
        // The song moves on first, so that what it sends to the synthesizer is there before the
        // cycle is calculated.
        sequencer.update(secondsPerCycle, synthesizer);
        synthesizer.prepareForCycle(samplesPerCycle);
        synthesizer.calculateCycle(channels);
        result.insert(result.end(), buffer.begin(), buffer.end());
        if (song->isCompleted())
            tail += samplesPerCycle;
        // The limit covers the tail as well; a tail that fills up in the last allowed cycle is not
        // reported as giving up.
        if (++cycles >= limit && tail < tailTarget) {
            Trace::error("Sequencer::synthesize # The song did not finish in %.0f seconds, giving up", limitSeconds);
            break;
        }
    }
    if (controlEventCount)
        *controlEventCount = int(synthesizer.controlEventCount());
    return result;
}

std::vector<float> Sequencer::synthesize(Toneforge::SynthesizerBase& synthesizer, std::shared_ptr<SequenceTrack> track,
    SongTimeStructure& timing, int samplesPerCycle, float sampleRate, int* controlEventCount)
{
    if (!track) {
        Trace::error("Sequencer::synthesize # No track");
        return {};
    }
    // The temporary song needs its timing before it is started, since both playback and the limit
    // depend on it.
    auto song = std::make_shared<Song>();
    song->addTrack(std::move(track));
    *song->timing() = timing;
    return synthesize(synthesizer, song, samplesPerCycle, sampleRate, controlEventCount);
}

std::vector<float> Sequencer::synthesize(std::shared_ptr<SequenceTrack> track, SongTimeStructure& timing,
    std::shared_ptr<Toneforge::SoundDefinition> definition, int samplesPerCycle, float sampleRate,
    int* controlEventCount)
{
    if (!definition) {
        Trace::error("Sequencer::synthesize # No sound definition");
        return {};
    }
    Toneforge::Synthesizer synthesizer;
    if (!synthesizer.addSoundForChannel(0, definition->createSound(voicesOfARenderedSound)))
        return {};
    return synthesize(synthesizer, std::move(track), timing, samplesPerCycle, sampleRate, controlEventCount);
}

} // namespace Scorebase

// A long track through its byte form and through playback: writing and reading back 100,000 notes,
// and playing them into a synthesizer that does nothing, in 32-sample cycles as the audio thread
// would.

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/SynthesizerBase.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Scorebase;

namespace {

constexpr int noteCount = 100000;
constexpr int notesPerBar = 16; // a four-note chord on every beat
// Integer division gives 100000 / 16 = 6250 exactly; a note count that is not a multiple of 16
// would leave the last notes beyond the bars that playTrack creates.
constexpr int barCount = noteCount / notesPerBar;
constexpr int cycleFrames = 32;
constexpr double sampleRate = 44100.0;

// Quarter-note chords of four notes, with notation and expression as a score reader fills them.
std::shared_ptr<SequenceTrack> longTrack()
{
    auto track = std::make_shared<SequenceTrack>();
    track->setChannel(201);
    (void)track->metaData().ensureStaff(0); // staff 0 is always within range
    track->metaData().addClef(0, SongTime(), ClefTreble, 2);
    for (int i = 0; i < noteCount; ++i) {
        NoteVisual visual;
        visual.shape = NoteVisual::Shape16th;
        visual.stem = NoteVisual::StemUp;
        auto note = std::make_shared<NoteSequenceEvent>(0, Toneforge::NoteNumber(55 + i % 24), 0.6f, visual, QChar());
        const int chordNote = i % 4;
        // The inner integer division puts four consecutive notes on one beat: note 22 lands in bar
        // 1, where 22 % 16 = 6 and 6 / 4 * 4 = 4, so it starts at sixteenth 4 together with notes
        // 20, 21 and 23. With a duration of 4 sixteenths, each chord ends where the next begins.
        note->setBeginTime(SongTime(i / notesPerBar, float((i % notesPerBar) / 4 * 4)));
        note->setDurationSixteenths(4.0f);
        if (chordNote == 1)
            note->expression().slur = Toneforge::Expression::SlurAbove;
        track->addSequenceEvent(note);
    }
    return track;
}

const SequenceTrack& sharedTrack()
{
    // Built on the first call and shared from then on; the benchmarks fetch it before their timed
    // loops, so building it is not measured.
    static const std::shared_ptr<SequenceTrack> track = longTrack();
    return *track;
}

QByteArray trackBytes()
{
    QByteArray buffer;
    Wirepack::WriteStream stream(buffer);
    sharedTrack().write(stream);
    return stream.data();
}

class NullSynthesizer : public Toneforge::SynthesizerBase
{
public:
    bool addSoundForChannel(int, std::shared_ptr<Toneforge::Sound>) override { return true; }
    bool setInstrumentIdForChannel(int, const Toneforge::InstrumentDefinitionId&) override { return true; }
    void prepareForOperation() override { }
    // Adds up channel numbers rather than counting calls, so each event is read and leaves a
    // result that playTrack can hand to DoNotOptimize.
    void control(std::shared_ptr<Toneforge::MusicEvent> event) override { m_events += uint64_t(event->channel()); }
    void prepareForCycle(int) override { }
    void calculateCycle(float**) override { }
    void allNotesOff() override { }
    uint64_t events() const { return m_events; }

private:
    uint64_t m_events = 0;
};

void setPerNote(benchmark::State& state)
{
    // The rate is multiplied by the iteration count and then inverted, which gives time per note:
    // a pass of 10 ms shows as 100 ns.
    state.counters["per_note"] = benchmark::Counter(
        double(noteCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void writeTrack(benchmark::State& state)
{
    const SequenceTrack& track = sharedTrack();
    // Declared outside the loop so that passes share one array instead of starting from a new one.
    QByteArray buffer;
    int bytes = 0;
    for (auto _ : state) {
        Wirepack::WriteStream stream(buffer);
        track.write(stream);
        bytes = stream.pos();
        benchmark::DoNotOptimize(buffer.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    setPerNote(state);
}

void readTrack(benchmark::State& state)
{
    const QByteArray bytes = trackBytes();
    for (auto _ : state) {
        // A new track for every pass keeps notes from an earlier read out of the result; its
        // construction and destruction are part of the measured time.
        SequenceTrack track;
        Wirepack::ReadStream stream(bytes);
        if (!track.read(stream))
            state.SkipWithError("the track did not read back");
        benchmark::DoNotOptimize(track.sequenceEventCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    setPerNote(state);
}

// The whole song, cycle by cycle, as the audio thread plays it.
void playTrack(benchmark::State& state)
{
    // Playback calls non-const methods on the track, so it runs on a clone and leaves the shared
    // track as the other benchmarks expect it.
    const std::shared_ptr<SequenceTrack> track = sharedTrack().clone();
    SongTimeStructure structure;
    structure.setFixedTempo(240.0f);
    structure.create44TimeSignature(barCount);
    NullSynthesizer synthesizer;
    const float cycleSeconds = float(cycleFrames / sampleRate);
    int64_t cycles = 0;
    for (auto _ : state) {
        // Each pass rewinds the clock before starting the track. Within a cycle the clock moves
        // first, so update sees the time already advanced.
        structure.start(SongTime());
        track->start(structure, synthesizer);
        while (!track->isCompleted()) {
            structure.forward(cycleSeconds);
            track->update(structure, synthesizer);
            ++cycles;
        }
        track->stop(structure, synthesizer);
    }
    benchmark::DoNotOptimize(synthesizer.events());
    setPerNote(state);
    // The cycle count already covers all iterations, so a plain inverted rate suffices here,
    // unlike the per-note counter; dividing by the iterations below gives the cycles of one pass.
    state.counters["per_cycle"]
        = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cycles"] = double(cycles) / double(state.iterations());
}

} // namespace

BENCHMARK(writeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(readTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(playTrack)->Unit(benchmark::kMillisecond);

// Preparing timed notes and laying a score out, on generated scores of 10,000 and 100,000 notes: both
// run once per game start, so their cost must grow linearly with the score.

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/TimedNotes.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Scorebase;

namespace {

struct Score
{
    std::shared_ptr<SequenceTrack> track;
    std::shared_ptr<SongTimeStructure> timing;
};

std::shared_ptr<NoteSequenceEvent> makeNote(SongTime begin, float duration, int noteNumber, NoteVisual visual)
{
    auto note = std::make_shared<NoteSequenceEvent>(0, Toneforge::NoteNumber(noteNumber), 0.5f, visual, QChar());
    note->setBeginTime(begin);
    note->setDurationSixteenths(duration);
    return note;
}

// Bars of 4/4 with a bar line each, a key change every 32 bars, and a pattern of eighths and quarters
// in which every fourth beat is a three-note chord, pairs of notes are tied or slurred, and every
// eighth bar has a second voice against the first.
Score generate(int noteCount)
{
    Score score{std::make_shared<SequenceTrack>(), std::make_shared<SongTimeStructure>()};
    SequenceTrack& track = *score.track;
    track.metaData().addClef(0, SongTime(0, 0.0f), ClefTreble, 2);
    auto signature = std::make_shared<TimeSignatureSequenceEvent>(4, 4, CharNone);
    track.addSequenceEvent(signature);

    int notes = 0;
    int bar = 0;
    while (notes < noteCount) {
        if (bar > 0) {
            auto barLine = std::make_shared<LinearVisualSequenceEvent>(CharBarlineSingle, 0);
            barLine->setBeginTime(SongTime(bar, 0.0f));
            track.addSequenceEvent(barLine);
        }
        if (bar % 32 == 0) {
            auto key = std::make_shared<KeySignatureSequenceEvent>((bar / 32) % 5 - 2, 0);
            key->setBeginTime(SongTime(bar, 0.0f));
            track.addSequenceEvent(key);
        }
        for (int beat = 0; beat < 4 && notes < noteCount; ++beat) {
            const int pitch = 60 + (bar * 5 + beat * 3) % 17;
            NoteVisual visual;
            visual.stem = pitch < 71 ? NoteVisual::StemUp : NoteVisual::StemDown;
            visual.shape = NoteVisual::ShapeEighth;
            if (beat == 3) {
                auto base = makeNote(SongTime(bar, beat * 4.0f), 4.0f, pitch, visual);
                base->visual().hasChordNotes = true;
                track.addSequenceEvent(base);
                for (int interval : {2, 4}) {
                    NoteVisual member = visual;
                    member.chordBaseId = base->id().value();
                    track.addSequenceEvent(makeNote(SongTime(bar, beat * 4.0f), 4.0f, pitch + interval, member));
                }
                notes += 3;
                continue;
            }
            auto first = makeNote(SongTime(bar, beat * 4.0f), 2.0f, pitch, visual);
            auto second = makeNote(SongTime(bar, beat * 4.0f + 2.0f), 2.0f, beat == 1 ? pitch : pitch + 2, visual);
            if (beat == 1) {
                first->expression().tied = 1;
                second->expression().tiedEnd = 1;
            } else {
                first->expression().slur = Toneforge::Expression::SlurAbove;
                first->visual().slurBeginNumber = 1;
                second->expression().slurEnd = Toneforge::Expression::SlurEnds;
                second->visual().slurEndNumber = 1;
            }
            track.addSequenceEvent(first);
            track.addSequenceEvent(second);
            notes += 2;
            if (bar % 8 == 7) {
                NoteVisual lower = visual;
                lower.take = 1;
                lower.stem = NoteVisual::StemDown;
                track.addSequenceEvent(makeNote(SongTime(bar, beat * 4.0f), 4.0f, pitch - 3, lower));
                ++notes;
            }
        }
        ++bar;
    }
    score.timing->addTempo(SongTimeStructure::SectionTempo(SongTime(0, 0.0f), 96.0f));
    score.timing->create44TimeSignature(bar);
    return score;
}

const Score& scoreOf(int noteCount)
{
    static std::map<int, Score> scores;
    auto found = scores.find(noteCount);
    if (found == scores.end())
        found = scores.emplace(noteCount, generate(noteCount)).first;
    return found->second;
}

void BM_TimedNotesPrepare(benchmark::State& state)
{
    const Score& score = scoreOf(int(state.range(0)));
    for (auto _ : state) {
        TimedNotes notes;
        notes.prepare(score.track, score.timing, 0, Voicebook::InstrumentId("violin"));
        benchmark::DoNotOptimize(notes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The game's own sequence: add the melody track, lay it out, ask for the scrolling speed.
void BM_CalculateLocations(benchmark::State& state)
{
    const Score& score = scoreOf(int(state.range(0)));
    for (auto _ : state) {
        SequenceSpacing spacing;
        spacing.addTrack(score.track);
        spacing.calculateLocations(SequenceSpacing::Params(), score.timing);
        benchmark::DoNotOptimize(spacing.fastestScrollingSpeed(score.timing));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Laying the same score out again, as the game does when the notation scrolls too fast.
void BM_CalculateLocationsAgain(benchmark::State& state)
{
    const Score& score = scoreOf(int(state.range(0)));
    SequenceSpacing spacing;
    spacing.addTrack(score.track);
    SequenceSpacing::Params params;
    for (auto _ : state) {
        spacing.calculateLocations(params, score.timing);
        benchmark::DoNotOptimize(spacing.itemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_TimedNotesPrepare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// 300,000 notes shows the growth once neither size fits in the caches.
BENCHMARK(BM_CalculateLocations)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateLocationsAgain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

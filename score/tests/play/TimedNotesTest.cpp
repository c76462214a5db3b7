/*
 * Builds small tracks, has TimedNotes turn them into notes with begin and end in seconds, and
 * checks what was merged, shortened or given a second pitch. prepare takes one staff of a track,
 * places its events by the tempo map and folds ties, certain slurs and two-note tremolos into
 * single notes. A merged note records the ids it absorbed, and originalIndex still points to the
 * place in the unmerged track. The last tests cover lookups, searches by time and transposing on
 * the finished list.
 */
#include "LayoutFixtures.h"

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/TimedNotes.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <vector>

using namespace LayoutFixtures;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::Expression;

namespace {

// Staff 0 is the default, and -1 takes the notes of every staff together.
TimedNotes prepared(
    const std::shared_ptr<SequenceTrack>& track, const std::shared_ptr<SongTimeStructure>& timing, int staff = 0)
{
    TimedNotes notes;
    notes.prepare(track, timing, staff, Voicebook::InstrumentId("violin"));
    return notes;
}

// Lists the pitches in the order of the prepared notes, so one comparison covers count, order and
// pitch.
std::vector<int> noteNumbers(const TimedNotes& notes)
{
    std::vector<int> numbers;
    for (size_t i = 0; i < notes.size(); ++i)
        numbers.push_back(notes.note(i).event.noteNumberInt());
    return numbers;
}

} // namespace

TEST(TimedNotes, NotesTakeTheirSecondsFromTheTempoMap)
{
    // At 120 quarters a minute a sixteenth lasts 0.125 s and a bar 2 s.
    auto timing = makeTiming(2, 120.0f);
    auto track = makeTrack();
    NoteVisual grace = visualOn(0);
    grace.grace = true;
    addNote(*track, SongTime(0, 0.0f), 4.0f, 60);
    addNote(*track, SongTime(0, 4.0f), 0.5f, 62, grace);
    addNote(*track, SongTime(0, 4.5f), 8.0f, 64);
    addNote(*track, SongTime(1, 0.0f), 2.0f, 65);

    const TimedNotes notes = prepared(track, timing);
    struct Expected
    {
        float begin;
        float end;
        int originalIndex;
    };
    // The grace note gets no special timing: it begins at sixteenth 4, or 0.5 s, and its half
    // sixteenth adds 0.0625 s. The next note begins at 0.5625 s and lasts 8 sixteenths, or 1 s.
    // The last begins with bar 1 at 2 s.
    const Expected expected[] = {{0.0f, 0.5f, 0}, {0.5f, 0.5625f, 1}, {0.5625f, 1.5625f, 2}, {2.0f, 2.25f, 3}};
    ASSERT_EQ(notes.size(), std::size(expected));
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_NEAR(notes.note(i).beginSeconds, expected[i].begin, 1e-4) << i;
        EXPECT_NEAR(notes.note(i).endSeconds, expected[i].end, 1e-4) << i;
        EXPECT_EQ(notes.note(i).originalIndex, expected[i].originalIndex);
        EXPECT_EQ(notes.note(i).chordIndex, 0);
    }
    EXPECT_NEAR(notes.firstNoteOnTime(), 0.0, 1e-6);
    EXPECT_NEAR(notes.endTime(), 2.25, 1e-4);
    EXPECT_EQ(notes.instrument(), Voicebook::InstrumentId("violin"));
}

// The note that begins the tie takes over the end of the one that closes it: two quarters of 1 s
// each become one note from 0 to 2 s.
TEST(TimedNotes, TiedNotesBecomeOneNote)
{
    auto timing = makeTiming(2);
    auto track = makeTrack();
    auto first = addNote(*track, SongTime(0, 0.0f), 4.0f, 67);
    first->expression().tied = 1;
    auto second = addNote(*track, SongTime(0, 4.0f), 4.0f, 67);
    second->expression().tiedEnd = 1;
    addNote(*track, SongTime(0, 8.0f), 4.0f, 69);
    // A tie end whose latest note of its pitch begins no tie stays a note of its own.
    auto loose = addNote(*track, SongTime(0, 12.0f), 4.0f, 69);
    loose->expression().tiedEnd = 1;

    const TimedNotes notes = prepared(track, timing);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_FLOAT_EQ(notes.note(0).beginSeconds, 0.0f);
    EXPECT_FLOAT_EQ(notes.note(0).endSeconds, 2.0f);
    // The absorbed note can still be found through its id, although it has no entry of its own.
    EXPECT_EQ(notes.note(0).combinedIds, std::vector<uint64_t>{second->id().value()});
    // Positions are counted before merging, so the note after the tied pair has index 2 while its
    // place in the list is 1.
    EXPECT_EQ(notes.note(1).originalIndex, 2);
    EXPECT_EQ(notes.note(2).originalIndex, 3);
    EXPECT_TRUE(notes.note(2).combinedIds.empty());
}

TEST(TimedNotes, OnlyNeighbouringNotesOfOnePitchUnderOneSlurMerge)
{
    struct Step
    {
        int noteNumber;
        Expression::SlurBegin slur;
        int slurBeginNumber;
        bool slurEnds;
        int slurEndNumber;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> expectedNotes;
    };
    const auto begin = Expression::SlurAbove;
    const auto inside = Expression::SlurContinue;
    const auto none = Expression::NoSlur;
    // Merging needs all three at once: same pitch, the same slur number at begin and end, and no
    // other note between. In the last case the slur joins both Cs, but the D keeps them apart.
    const Case cases[] = {
        {"same pitch", {{60, begin, 1, false, 0}, {60, none, 0, true, 1}}, {60}},
        {"other slur number", {{60, begin, 1, false, 0}, {60, none, 0, true, 2}}, {60, 60}},
        {"other pitch", {{60, begin, 1, false, 0}, {62, none, 0, true, 1}}, {60, 62}},
        {"C-D-C", {{60, begin, 1, false, 0}, {62, inside, 0, false, 0}, {60, none, 0, true, 1}}, {60, 62, 60}},
    };
    auto timing = makeTiming(2);
    for (const Case& c : cases) {
        auto track = makeTrack();
        float sixteenth = 0.0f;
        for (const Step& step : c.steps) {
            // The steps are set out as quarters without gaps, so only pitch and slur can decide
            // whether two of them merge.
            auto note = addNote(*track, SongTime(0, sixteenth), 4.0f, step.noteNumber);
            note->expression().slur = step.slur;
            note->visual().slurBeginNumber = step.slurBeginNumber;
            note->expression().slurEnd = step.slurEnds ? Expression::SlurEnds : Expression::NoSlurEnd;
            note->visual().slurEndNumber = step.slurEndNumber;
            sixteenth += 4.0f;
        }
        const TimedNotes notes = prepared(track, timing);
        EXPECT_EQ(noteNumbers(notes), c.expectedNotes) << c.name;
        // A quarter lasts one second here, so the end equals the number of steps whether or not
        // notes merged: a merged note must reach to the end of the last one it took in.
        EXPECT_FLOAT_EQ(notes.back().endSeconds, float(c.steps.size())) << c.name;
    }
}

TEST(TimedNotes, ChordsOfThreeAreRankedByPitchAndShortened)
{
    struct Case
    {
        std::vector<int> keys;
        float durationSixteenths;
        float expectedEnd;
        std::vector<int> expectedRanks;
    };
    // Ranks count from 1 for the lowest pitch, whatever the order of entry: 67, 60, 64 give 3, 1,
    // 2. Chords of three end 0.4 s early, 1.1 instead of 1.5 s and 1.6 instead of 2 s. Two notes
    // are not ranked and keep their length.
    const Case cases[] = {
        {{67, 60, 64}, 4.0f, 1.1f, {3, 1, 2}},
        {{67, 60, 64}, 8.0f, 1.6f, {3, 1, 2}},
        {{60, 64}, 4.0f, 1.5f, {0, 0}},
    };
    auto timing = makeTiming(2, 120.0f);
    for (const Case& c : cases) {
        auto track = makeTrack();
        // Single notes before and after the chord show that ranking does not spill over to
        // neighbours; the first one also shifts the chord to index 1.
        addNote(*track, SongTime(0, 0.0f), 8.0f, 72);
        for (int key : c.keys)
            addNote(*track, SongTime(0, 8.0f), c.durationSixteenths, key);
        addNote(*track, SongTime(1, 0.0f), 4.0f, 72);

        const TimedNotes notes = prepared(track, timing);
        ASSERT_EQ(notes.size(), c.keys.size() + 2);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const TimedNotes::Note& note = notes.note(i + 1);
            EXPECT_FLOAT_EQ(note.beginSeconds, 1.0f);
            // Rank 0 means an unshortened note, whose end follows from the written length at 8
            // sixteenths a second: 4 sixteenths from 1 s end at 1.5 s.
            const float end = c.expectedRanks[i] ? c.expectedEnd : 1.0f + c.durationSixteenths / 8.0f;
            EXPECT_NEAR(note.endSeconds, end, 1e-5) << c.keys[i] << " " << c.durationSixteenths;
            EXPECT_EQ(note.chordIndex, c.expectedRanks[i]) << c.keys[i];
        }
        EXPECT_EQ(notes.note(0).chordIndex, 0);
        EXPECT_EQ(notes.back().chordIndex, 0);
    }
}

TEST(TimedNotes, TwoNoteTremoloKeepsItsSecondNoteAsAlternate)
{
    auto timing = makeTiming(1);
    auto track = makeTrack();
    // The start mark and the stop mark form a pair: the first note stays and takes the pitch of
    // the second as its alternate.
    auto start = addNote(*track, SongTime(0, 0.0f), 4.0f, 72);
    start->expression().setCombiningTremolo(3, Expression::TremoloStart);
    auto stop = addNote(*track, SongTime(0, 4.0f), 4.0f, 76);
    stop->expression().setCombiningTremolo(3, Expression::TremoloStop);
    auto single = addNote(*track, SongTime(0, 8.0f), 4.0f, 74);
    single->expression().tremoloLineCount = 3;
    single->expression().tremoloType = Expression::TremoloSingle;

    const TimedNotes notes = prepared(track, timing);
    ASSERT_EQ(notes.size(), 2u);
    const TimedNotes::Note& tremolo = notes.note(0);
    EXPECT_EQ(tremolo.alternateNote, 76);
    EXPECT_EQ(tremolo.combinedIds, std::vector<uint64_t>{stop->id().value()});
    // Two alternating pitches count as a trill here, not as a tremolo, which is kept for the
    // repetition of one pitch as in the last note of this track.
    EXPECT_TRUE(tremolo.isTrill());
    EXPECT_FALSE(tremolo.isTremolo());
    // Both pitches belong to the trill, the main one and the alternate, but not a pitch that lies
    // between them.
    EXPECT_TRUE(tremolo.containsTrillNote(Toneforge::NoteNumber(76)));
    EXPECT_TRUE(tremolo.containsTrillNote(Toneforge::NoteNumber(72)));
    EXPECT_FALSE(tremolo.containsTrillNote(Toneforge::NoteNumber(74)));
    // The absorbed stop note still takes up index 1.
    EXPECT_EQ(notes.note(1).originalIndex, 2);
    EXPECT_TRUE(notes.note(1).isTremolo());
    EXPECT_FALSE(notes.note(1).isTrill());
}

TEST(TimedNotes, TwoVoicesTremoloAtOnceEachWithItsOwnSecondNote)
{
    auto timing = makeTiming(1);
    auto track = makeTrack();
    std::vector<std::shared_ptr<NoteSequenceEvent>> stops;
    // Both voices start and stop at the same times and differ in pitch, stem and voice. Pairing by
    // time alone could give 72 the stop note 64 instead of 76.
    for (int take : {0, 1}) {
        const int low = take == 0 ? 72 : 60;
        const NoteVisual voice = visualOn(0, take == 0 ? NoteVisual::StemUp : NoteVisual::StemDown, take);
        auto start = addNote(*track, SongTime(0, 0.0f), 4.0f, low, voice);
        start->expression().setCombiningTremolo(3, Expression::TremoloStart);
        auto stop = addNote(*track, SongTime(0, 4.0f), 4.0f, low + 4, voice);
        stop->expression().setCombiningTremolo(3, Expression::TremoloStop);
        stops.push_back(stop);
    }

    const TimedNotes notes = prepared(track, timing);
    ASSERT_EQ(notes.size(), 2u);
    for (size_t i = 0; i < notes.size(); ++i) {
        const TimedNotes::Note& tremolo = notes.note(i);
        // Finds the voice by its pitch, so the test does not depend on which of two simultaneous
        // notes comes first in the list.
        const size_t take = tremolo.event.noteNumberInt() == 72 ? 0 : 1;
        EXPECT_EQ(tremolo.alternateNote, stops[take]->noteNumberInt()) << i;
        EXPECT_EQ(tremolo.combinedIds, std::vector<uint64_t>{stops[take]->id().value()}) << i;
    }
}

TEST(TimedNotes, TrillTakesTheNextStepOfTheKeyInForce)
{
    struct Case
    {
        int fifths;
        int expectedAlternate;
    };
    // The trill is on A, 69, and its next step is some B. Without accidentals or with three sharps
    // that is B natural, 71; with one or two flats it is B flat, 70.
    const Case cases[] = {{0, 71}, {-1, 70}, {3, 71}, {-2, 70}};
    auto timing = makeTiming(2);
    for (const Case& c : cases) {
        auto track = makeTrack();
        // The key signature stands at the same time as the note, so it must already be in force
        // for a note that begins with it.
        addEvent(*track, SongTime(0, 0.0f), std::make_shared<KeySignatureSequenceEvent>(c.fifths, 0));
        auto trill = addNote(*track, SongTime(0, 0.0f), 4.0f, 69);
        trill->expression().trill = Expression::TrillMark;
        const TimedNotes notes = prepared(track, timing);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes.note(0).alternateNote, c.expectedAlternate) << c.fifths;
    }
}

// The notes of the two staves alternate in the track, so staff 1 holds the entries 0 and 2 and
// staff 0 the entries 1 and 3.
TEST(TimedNotes, AStaffIsTakenAloneButItsIndexesCountEveryStaff)
{
    auto timing = makeTiming(1);
    auto track = makeTrack(2);
    addNote(*track, SongTime(0, 0.0f), 4.0f, 48, visualOn(1));
    addNote(*track, SongTime(0, 0.0f), 4.0f, 72, visualOn(0));
    addNote(*track, SongTime(0, 4.0f), 4.0f, 50, visualOn(1));
    addNote(*track, SongTime(0, 4.0f), 4.0f, 74, visualOn(0));

    const TimedNotes upper = prepared(track, timing, 1);
    ASSERT_EQ(noteNumbers(upper), (std::vector<int>{48, 50}));
    EXPECT_EQ(upper.note(0).originalIndex, 0);
    EXPECT_EQ(upper.note(1).originalIndex, 2);
    EXPECT_EQ(upper.notePtrByOriginalIndex(2), &upper.note(1));
    // Index 1 exists in the track but on the other staff. The pointer lookup answers with null,
    // the reference lookup with a default note whose own index is -1.
    EXPECT_EQ(upper.notePtrByOriginalIndex(1), nullptr);
    EXPECT_EQ(upper.noteByOriginalIndex(1).originalIndex, -1);

    EXPECT_EQ(prepared(track, timing, -1).size(), 4u);
}

TEST(TimedNotes, OutOfRangeLookupsTraceAndGiveADefaultNote)
{
    TraceCapture capture;
    TimedNotes notes;
    // A default note carries -1 for both times, which no prepared note has, so a caller can tell
    // it from a note at the start of the song.
    EXPECT_FLOAT_EQ(notes.note(0).beginSeconds, -1.0f);
    EXPECT_FLOAT_EQ(notes.back().endSeconds, -1.0f);
    EXPECT_EQ(notes.firstNoteOnTime(), 0.0);
    EXPECT_EQ(notes.endTime(), 0.0);
    EXPECT_TRUE(capture.contains(Trace::Error, "TimedNotes::note # Asked for note 0 of 0"));
    EXPECT_TRUE(capture.contains(Trace::Error, "TimedNotes::back # There are no notes"));

    // A missing track is accepted and gives an empty list.
    notes.prepare(nullptr, makeTiming(1), 0, Voicebook::InstrumentId());
    EXPECT_TRUE(notes.empty());
}

TEST(TimedNotes, SearchesByTime)
{
    // Adds notes by hand with nothing but their times, so the searches are tested apart from
    // prepare.
    const auto notesAt = [](std::vector<std::pair<float, float>> spans) {
        TimedNotes notes;
        for (const auto& [begin, end] : spans) {
            TimedNotes::Note note;
            note.beginSeconds = begin;
            note.endSeconds = end;
            notes.addNote(note);
        }
        return notes;
    };
    const TimedNotes two = notesAt({{0.5f, 1.0f}, {1.2f, 1.5f}});
    // The arguments are first index, time and greatest distance. 1.05 lies 0.05 after the end of
    // note 0 and 0.15 before note 1, so note 0 wins, while a limit of 0.04 finds nothing. A time
    // inside a note, such as 1.3, has no distance at all.
    EXPECT_EQ(two.findClosestNote(0, 1.05, 0.2), 0);
    EXPECT_EQ(two.findClosestNote(0, 1.05, 0.04), -1);
    EXPECT_EQ(two.findClosestNote(0, 1.3, 0.01), 1);
    // Searching from index 1 leaves out note 0, although 0.7 lies within it; note 1 is 0.5 away
    // and within the limit.
    EXPECT_EQ(two.findClosestNote(1, 0.7, 1.0), 1);
    // Here only the begins count: 1.1 is 0.1 from the begin of note 1 but 0.6 from that of note 0,
    // even though note 0 ended just before. A negative first index searches from the start.
    EXPECT_EQ(two.findClosestNoteOn(0, 1.1, 0.5), 1);
    EXPECT_EQ(two.findClosestNoteOn(-3, 0.6, 0.5), 0);
    EXPECT_EQ(two.findClosestNoteOn(0, 3.0, 0.5), -1);

    const TimedNotes four = notesAt({{0.5f, 0.9f}, {1.0f, 1.2f}, {1.25f, 2.0f}, {1.4f, 1.6f}});
    // The result is appended, so the 7 already there must survive. Of the four, note 0 ends at 0.9
    // before the span and note 3 begins at 1.4 after it.
    std::vector<size_t> active{7};
    four.collectActiveNotes(0, 1.0, 1.3, active);
    EXPECT_EQ(active, (std::vector<size_t>{7, 1, 2}));
}

TEST(TimedNotes, TransposeMovesTheNotesButNotTheirAlternates)
{
    auto track = makeTrack();
    auto trill = addNote(*track, SongTime(0, 0.0f), 4.0f, 69);
    trill->expression().trill = Expression::TrillMark;
    auto ricochet = addNote(*track, SongTime(0, 4.0f), 4.0f, 60);
    ricochet->expression().technique = Voicebook::Technique::ricochet;
    TimedNotes notes = prepared(track, makeTiming(1));
    notes.transpose(2);
    EXPECT_EQ(noteNumbers(notes), (std::vector<int>{71, 62}));
    // The alternate was set to 71 when the notes were prepared and stays there, so after moving up
    // by 2 the trill's main note has the same pitch as its alternate.
    EXPECT_EQ(notes.note(0).alternateNote, 71);
    EXPECT_TRUE(notes.note(1).isRicochet());
    // The argument is what a note without a technique of its own falls back to; ricochet, set on
    // the note, takes precedence over it.
    EXPECT_EQ(notes.note(1).getTechnique(Voicebook::Technique::arco), Voicebook::Technique::ricochet);
    EXPECT_EQ(notes.note(0).getTechnique(Voicebook::Technique::arco), Voicebook::Technique::arco);
}

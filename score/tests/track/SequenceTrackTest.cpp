/*
 * Checks how a track keeps its events sorted, numbers them, copies and merges them, edits staves
 * and answers queries about time, notes and staff symbols. Events are added through
 * addSequenceEvent, which places them by begin time and gives an identifier from the counter of
 * the track to those that have none. Many checks then read events back by index, so they rely on
 * that order, with events at the same time staying in the order added. Refused calls are judged
 * twice: by the trace they leave and by the unchanged number of events.
 */
#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/StaffSymbols.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>
#include <Voicebook/Instruments.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::NoteNumber;
using MetaData = SequenceTrack::MetaData;

namespace {

// Notes made here start with velocity 0.5, which the velocity test relies on; the 1.0f passed on
// is not the velocity. They carry no identifier, so the track assigns one when they are added.
std::shared_ptr<NoteSequenceEvent> note(SongTime begin, int key = 60, int staff = 0)
{
    return ScoreTest::makeNote(begin, key, 1.0f, staff);
}

// Lists the keys in track order and passes over events that are not notes, so a comparison with
// this list checks order and content at once but says nothing about key signatures or words.
std::vector<int> keys(const SequenceTrack& track)
{
    std::vector<int> result;
    for (const auto& n : track.eventsByType<NoteSequenceEvent>())
        result.push_back(n->noteNumberInt());
    return result;
}

} // namespace

TEST(SequenceTrack, EventsStayInTimeOrderInTheOrderAdded)
{
    SequenceTrack track;
    track.addSequenceEvent(note(SongTime(1, 4.0f), 61));
    track.addSequenceEvent(note(SongTime(1, 0.0f), 60));
    track.addSequenceEvent(note(SongTime(1, 4.0f), 62));
    track.addSequenceEvent(note(SongTime(0, 15.0f), 59));
    EXPECT_EQ(keys(track), (std::vector<int>{59, 60, 61, 62}));
    EXPECT_EQ(track.lastEventSongTime(), SongTime(1, 4.0f));
    // Identifiers follow the order of adding, not the position: key 60 was added second and keeps
    // identifier 2, though it now stands at index 1.
    EXPECT_EQ(track.event(1)->id(), EventId(2));
}

TEST(SequenceTrack, IdentifiersComeFromTheCounter)
{
    TraceCapture traces;
    SequenceTrack track;
    auto first = note(SongTime());
    track.addSequenceEvent(first);
    EXPECT_EQ(first->id(), EventId(1));
    // An event that brings its own identifier keeps it, and the counter moves up to it when it is
    // higher: after 500 the next one assigned is 501. Without that step, later numbers could run
    // into the adopted one.
    track.setIdCounter(3);
    auto adopted = note(SongTime());
    adopted->setId(EventId(500));
    track.addSequenceEvent(adopted);
    auto next = note(SongTime());
    track.addSequenceEvent(next);
    EXPECT_EQ(next->id(), EventId(501));
    EXPECT_EQ(traces.count(Trace::Warning, "risk for duplicate ids"), 0);

    // Identifier 2 lies below the counter, so it may already have been given out. The event is
    // still added with it, and the warning is the only sign; the track does not renumber it.
    auto low = note(SongTime());
    low->setId(EventId(2));
    track.addSequenceEvent(low);
    EXPECT_EQ(low->id(), EventId(2));
    EXPECT_TRUE(traces.contains(Trace::Warning, "SequenceTrack::D::addSequenceEvent # risk for duplicate ids"));

    // A part read later than the first has its counter seeded with its index in the high word.
    SequenceTrack part;
    part.setIdCounter(uint64_t(1) << 32);
    auto partNote = note(SongTime());
    // The counter is raised before use, so the first identifier is the seed plus 1. With the part
    // index in the high word, parts do not share numbers as long as each stays below 2^32 events.
    part.addSequenceEvent(partNote);
    EXPECT_EQ(partNote->id().value(), (uint64_t(1) << 32) + 1);
}

TEST(SequenceTrack, CloneKeepsIdentifiersAndTheCounter)
{
    SequenceTrack track;
    track.setChannel(3);
    track.metaData().setName("Cello");
    for (int i = 0; i < 10; ++i)
        track.addSequenceEvent(note(SongTime(i, 0.0f), 48 + i));
    auto clone = track.clone();
    ASSERT_TRUE(clone->isIdentical(track));
    // The clone holds events of its own. If the pointers were shared, editing a note in the clone
    // would change the original too.
    EXPECT_NE(clone->event(0), track.event(0));
    EXPECT_EQ(clone->event(9)->id(), EventId(10));

    // Events added to the clone get identifiers no event of the original has.
    auto added = note(SongTime(11, 0.0f));
    clone->addSequenceEvent(added);
    EXPECT_EQ(added->id(), EventId(11));
    EXPECT_EQ(track.eventById(EventId(11)), nullptr);
}

TEST(SequenceTrack, MergeAddsLaterCopiesWithFreshIdentifiers)
{
    SequenceTrack track;
    track.addSequenceEvent(note(SongTime(0, 0.0f), 60));
    track.addSequenceEvent(note(SongTime(5, 0.0f), 61));
    SequenceTrack other;
    other.addSequenceEvent(note(SongTime(0, 8.0f), 72));
    other.addSequenceEvent(note(SongTime(2, 0.0f), 73));
    // The offset counts bars and leaves the position within the bar alone: (0, 8.0) becomes (4,
    // 8.0) and (2, 0.0) becomes (6, 0.0). The first copy therefore lands between the two existing
    // notes, at bars 0 and 5.
    ASSERT_TRUE(track.merge(other, 4));

    EXPECT_EQ(keys(track), (std::vector<int>{60, 72, 61, 73}));
    EXPECT_EQ(track.event(1)->beginTime(), SongTime(4, 8.0f));
    // The events of the other track already use 1 and 2, as do the ones here, so the copies are
    // numbered anew from this counter with 3 and 4.
    EXPECT_EQ(track.event(1)->id(), EventId(3));
    EXPECT_EQ(track.event(3)->id(), EventId(4));
    EXPECT_EQ(other.event(0)->beginTime(), SongTime(0, 8.0f));

    // Merging a track with itself must copy just the four events present at the start, giving
    // eight. The copies land in the same list that is being read, so the source has to be fixed
    // before anything is added.
    ASSERT_TRUE(track.merge(track, 10));
    EXPECT_EQ(track.sequenceEventCount(), 8u);
}

TEST(SequenceTrack, MergeRefusesCopiesOutsideTheBars)
{
    constexpr int maxBar = SongTime::maxBar;
    constexpr int lowest = std::numeric_limits<int>::min();
    struct Case
    {
        int bar; // of the other track's one note
        int offset;
        bool merges;
    };
    // The sum of bar and offset may not pass maxBar but may go down to the lowest int. The second
    // and third rows leave the range of int, upwards and downwards, so the sum has to be checked
    // in a wider type. The last row lands exactly on the lowest int and is accepted.
    const Case cases[] = {
        {maxBar, 1, false},
        {1, std::numeric_limits<int>::max(), false},
        {-1, lowest, false},
        {0, maxBar, true},
        {maxBar, -maxBar, true},
        {lowest + 1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bar << " + " << c.offset);
        SequenceTrack track;
        track.addSequenceEvent(note(SongTime(0, 0.0f), 60));
        SequenceTrack other;
        other.addSequenceEvent(note(SongTime(c.bar, 0.0f), 72));
        TraceCapture traces;
        EXPECT_EQ(track.merge(other, c.offset), c.merges);
        EXPECT_EQ(traces.contains(Trace::Error, "SequenceTrack::merge # The event at"), !c.merges)
            << traces.dump().constData();
        // A refused merge leaves the track with its one note, so a caller can carry on with it as
        // it was.
        ASSERT_EQ(track.sequenceEventCount(), c.merges ? 2u : 1u);
        if (c.merges) {
            // A copy in a negative bar sorts before the note at bar 0, any other after it. The sum
            // maxBar - maxBar is 0, a tie, and there the copy comes second because it was added
            // later.
            const size_t copy = int64_t(c.bar) + c.offset < 0 ? 0 : 1;
            EXPECT_EQ(track.eventsByType<NoteSequenceEvent>()[copy]->beginTime().bar, int(int64_t(c.bar) + c.offset));
        }
    }
}

TEST(SequenceTrack, StaffEditsRenumberAndKeepEventsWithoutAStaff)
{
    SequenceTrack track;
    track.metaData().addClef(0, SongTime(), ClefTreble, 2);
    track.metaData().addClef(1, SongTime(), ClefBass, 4);
    track.addSequenceEvent(note(SongTime(), 60, 0));
    track.addSequenceEvent(note(SongTime(), 48, 1));
    track.addSequenceEvent(std::make_shared<KeySignatureSequenceEvent>(2, 0));
    // Taken before the first edit, so that both operations start from the same two staves.
    auto keep = track.clone();

    // Removing staff 0 moves the staff above it down: the note with key 48 goes from staff 1 to
    // staff 0, and the bass clef goes with it. The key signature belongs to no staff and survives,
    // which makes two events.
    track.eraseStaff(0);
    ASSERT_EQ(track.sequenceEventCount(), 2u);
    EXPECT_EQ(keys(track), std::vector<int>{48});
    EXPECT_EQ(track.event(0)->staff(), 0);
    EXPECT_EQ(track.metaData().staffCount(), 1);
    EXPECT_EQ(track.metaData().clef(SongTime(), 0), ClefBass);

    // Unlike eraseStaff, this leaves the remaining note on staff 1, while the metadata is reduced
    // to one staff whose clef is read at index 0. Code that uses both has to allow for the
    // different numbers.
    keep->keepOnlyStaff(1);
    EXPECT_EQ(keys(*keep), std::vector<int>{48});
    EXPECT_EQ(keep->event(0)->staff(), 1);
    EXPECT_EQ(keep->sequenceEventCount(), 2u);
    EXPECT_EQ(keep->metaData().staffCount(), 1);
    EXPECT_EQ(keep->metaData().clef(SongTime(), 0), ClefBass);

    TraceCapture traces;
    // Staff 3 does not exist here and maxStaffCount is one past the highest index. Each call
    // traces an error and leaves the events alone.
    keep->keepOnlyStaff(3);
    keep->eraseStaff(MetaData::maxStaffCount);
    EXPECT_EQ(keep->sequenceEventCount(), 2u);
    EXPECT_EQ(traces.countAtLeast(Trace::Error), 2);
}

TEST(SequenceTrack, VelocitiesAndChannels)
{
    SequenceTrack track;
    track.addSequenceEvent(note(SongTime(), 60, 0));
    track.addSequenceEvent(note(SongTime(), 48, 1));
    // The amount is added, 0.5 + 0.3 = 0.8, and only on the given staff. A staff of -1 means all
    // staves, and the result is limited: 0.5 + 0.6 gives 1.0, not 1.1.
    track.changeNoteOnVelocities(0.3f, 1);
    EXPECT_FLOAT_EQ(track.event(1)->asNoteEvent()->velocity(), 0.8f);
    EXPECT_FLOAT_EQ(track.event(0)->asNoteEvent()->velocity(), 0.5f);
    track.changeNoteOnVelocities(0.6f, -1);
    EXPECT_FLOAT_EQ(track.event(0)->asNoteEvent()->velocity(), 1.0f);
    track.multiplyNoteOnVelocities(0.5f, 0);
    EXPECT_FLOAT_EQ(track.event(0)->asNoteEvent()->velocity(), 0.5f);

    // The channel is kept on the track and on the notes as well, so the move has to update both.
    track.moveAllEventsToChannel(202);
    EXPECT_EQ(track.channel(), 202);
    EXPECT_EQ(track.event(1)->asNoteEvent()->channel(), 202);
    track.transpose(-2);
    EXPECT_EQ(keys(track), (std::vector<int>{58, 46}));
}

TEST(SequenceTrack, TimeQueries)
{
    SequenceTrack track;
    // A track without notes answers with fixed values: the range 72 to 73, bar -1 and an empty
    // first bar. A caller that uses the bar as an index has to test for -1 first.
    EXPECT_EQ(track.collectNoteRange(), std::make_pair(72, 73));
    EXPECT_EQ(track.firstBarWithNotes(false), -1);
    EXPECT_TRUE(track.isEmptyFirstBar());
    track.addSequenceEvent(ScoreTest::makeWords(SongTime(0, 0.0f), "dolce"));
    track.addSequenceEvent(note(SongTime(3, 8.0f), 67));
    track.addSequenceEvent(note(SongTime(3, 12.0f), 55));
    track.addSequenceEvent(note(SongTime(4, 0.0f), 62));

    EXPECT_EQ(track.firstBarWithNotes(true), 3);
    // With true, a note at sixteenth 8.0 still makes its bar count, but one at 8.5 does not, so
    // the answer moves on to bar 4. The new time stays before the next note at 12.0, so the
    // indices used below remain valid.
    track.event(1)->setBeginTime(SongTime(3, 8.5f));
    EXPECT_EQ(track.firstBarWithNotes(true), 4);
    EXPECT_EQ(track.firstBarWithNotes(false), 3);
    EXPECT_EQ(track.collectNoteRange(), std::make_pair(55, 67));
    // Words do not fill a bar: the text in bar 0 leaves it empty, and the first note is found at
    // index 1 behind it.
    EXPECT_TRUE(track.isEmptyFirstBar());
    EXPECT_EQ(track.firstNoteEventIndex(false), 1);

    // The end of the range is excluded, so equal bounds give nothing and the note at the start of
    // bar 4 is left out.
    EXPECT_TRUE(track.eventsInRange(SongTime(3, 12.0f), SongTime(3, 12.0f)).empty());
    const auto range = track.eventsInRange(SongTime(3, 12.0f), SongTime(4, 0.0f));
    ASSERT_EQ(range.size(), 1u);
    EXPECT_EQ(range[0]->beginTime(), SongTime(3, 12.0f));

    SongTimeStructure structure;
    structure.setFixedTempo(60.0f);
    structure.create44TimeSignature(5);
    // The window is given in seconds before and after the time. The note at 8.5 lies 3.5
    // sixteenths back, 0.875 seconds, and the one in bar 4 lies 4 sixteenths ahead, 1.0 second.
    // Narrowing it to 0.8 and 0.9 leaves only the note at the centre, and the vector is replaced,
    // not extended.
    std::vector<std::shared_ptr<SequenceTrack::Event>> near;
    // A sixteenth lasts a quarter second: both ends of the window count.
    track.eventsInRange(structure, SongTime(3, 12.0f), 0.875f, 1.0f, near);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[0]->beginTime(), SongTime(3, 8.5f));
    EXPECT_EQ(near[2]->beginTime(), SongTime(4, 0.0f));
    track.eventsInRange(structure, SongTime(3, 12.0f), 0.8f, 0.9f, near);
    EXPECT_EQ(near.size(), 1u);
    EXPECT_FLOAT_EQ(track.smallestNoteTimeDifferenceSixteenths(structure), 3.5f);

    SequenceTrack chord;
    chord.addSequenceEvent(note(SongTime(1, 0.0f), 60));
    chord.addSequenceEvent(note(SongTime(1, 0.0f), 64));
    // Notes that begin together do not count as a difference of 0. With no two distinct times the
    // result is 4.0.
    EXPECT_FLOAT_EQ(chord.smallestNoteTimeDifferenceSixteenths(structure), 4.0f);
}

TEST(SequenceTrack, NoteCounts)
{
    SequenceTrack track;
    auto ricochet = note(SongTime(), 69);
    ricochet->expression().technique = Voicebook::Technique::ricochet;
    auto trilled = note(SongTime(), 62);
    trilled->expression().trill = Toneforge::Expression::TrillMark | Toneforge::Expression::TrillWavyContinue;
    auto tremoloEnd = note(SongTime(), 76);
    tremoloEnd->expression().tremoloType = Toneforge::Expression::TremoloStop;
    tremoloEnd->expression().string = Toneforge::Expression::String(1);
    for (const auto& n : {ricochet, trilled, tremoloEnd, note(SongTime(), 55)})
        track.addSequenceEvent(n);
    track.addSequenceEvent(std::make_shared<RestSequenceEvent>(NoteVisual()));

    // The rest is not counted as a note. playableNotes returns one note fewer than noteCount, so
    // the two numbers cannot stand in for each other.
    EXPECT_EQ(track.noteCount(), 4u);
    EXPECT_EQ(track.playableNotes().size(), 3u);
    EXPECT_EQ(track.ricochetCount(), 1);
    EXPECT_EQ(track.wavyTrillCount(), 1);
    EXPECT_TRUE(track.hasNotesWithStrings());
    // The keys 69, 62, 76 and 55 are the four open violin strings, so the key decides even for
    // notes without a string number. One note at 56 is enough to make the answer false, a piano
    // has no open strings to match, and an empty track passes because nothing contradicts it.
    EXPECT_TRUE(track.containsOnlyOpenStringNotes(Voicebook::Instruments::violinId()));
    EXPECT_FALSE(track.containsOnlyOpenStringNotes(Voicebook::Instruments::pianoId()));
    track.addSequenceEvent(note(SongTime(), 56));
    EXPECT_FALSE(track.containsOnlyOpenStringNotes(Voicebook::Instruments::violinId()));
    EXPECT_TRUE(SequenceTrack().containsOnlyOpenStringNotes(Voicebook::Instruments::celloId()));
}

TEST(SequenceTrack, StaffSymbolsOfEachBar)
{
    SongTimeStructure structure;
    structure.createFixedTimeSignature(4, 3, 4);
    SequenceTrack track;
    track.metaData().addClef(0, SongTime(), ClefTreble, 2);
    track.metaData().addClef(0, SongTime(2, 0.0f), ClefBass, 4);
    auto key = std::make_shared<KeySignatureSequenceEvent>(-2, 0);
    key->setBeginTime(SongTime(1, 0.0f));
    track.addSequenceEvent(key);
    auto signature = std::make_shared<TimeSignatureSequenceEvent>(TimeSignature(6, 8));
    signature->setBeginTime(SongTime(3, 0.0f));
    track.addSequenceEvent(signature);

    // The first key and time signature stand from the first bar, wherever they begin.
    const std::vector<StaffSymbols> symbols = track.staffSymbolsPerMeasure(structure, 0);
    // One entry for each bar of the structure, and each is complete: bar 2 has the new bass clef,
    // and the key from bar 1 already stands in bar 0. The time signature is the event itself,
    // shared and not copied.
    ASSERT_EQ(symbols.size(), 4u);
    EXPECT_EQ(symbols[0].clef, ClefTreble);
    EXPECT_EQ(symbols[0].fifths, -2);
    EXPECT_EQ(symbols[0].timeSignature, signature);
    EXPECT_EQ(symbols[2].clef, ClefBass);
    EXPECT_EQ(symbols[3].lineCount, 5);

    // Without events the entries are still filled: no key signs, a treble clef, and a time
    // signature made from the 3/4 of the structure. A structure without bars gives an empty
    // result.
    SequenceTrack bare;
    const auto standIn = bare.staffSymbolsPerMeasure(structure, 0);
    ASSERT_EQ(standIn.size(), 4u);
    EXPECT_EQ(standIn[0].fifths, 0);
    EXPECT_EQ(standIn[0].timeSignature->beats(), 3);
    EXPECT_EQ(standIn[0].clef, ClefTreble);
    EXPECT_TRUE(bare.staffSymbolsPerMeasure(*std::make_shared<SongTimeStructure>(), 0).empty());
}

TEST(SequenceTrack, EraseAndLookUpById)
{
    SequenceTrack track;
    track.addSequenceEvent(note(SongTime()));
    auto twin = note(SongTime(1, 0.0f));
    twin->setId(EventId(1));
    // An index past the end is accepted, and the identifier stays 1 although it is already in use.
    // Lookup then returns the earlier of the two, while eraseEvent removes both, so the second
    // call finds nothing and returns false.
    track.insertSequenceEvent(99, twin);
    EXPECT_EQ(track.eventById(EventId(1)), track.event(0));
    EXPECT_TRUE(track.eraseEvent(EventId(1)));
    EXPECT_EQ(track.sequenceEventCount(), 0u);
    EXPECT_FALSE(track.eraseEvent(EventId(1)));

    TraceCapture traces;
    // An index out of range gives a null pointer and an error instead of an exception, so callers
    // must check the result before using it.
    EXPECT_EQ(track.event(0), nullptr);
    EXPECT_TRUE(traces.contains(Trace::Error, "SequenceTrack::event # Index 0 >= size 0"));
}

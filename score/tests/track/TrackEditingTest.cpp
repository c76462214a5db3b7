/*
 * Tests the edits a SequenceTrack makes to its own events: slurs, empty bars with the rests that
 * fill them, and the removal of duplicates, tempo changes and repeated clefs. Events are added in
 * time order and then addressed by index, so the expected indexes follow from the order of the
 * adds and from what an edit inserts or removes. The edits report success or the number of removed
 * events.
 */
#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <KorvTest/TraceCapture.h>

#include <QDomDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::Expression;
using Toneforge::NoteNumber;

namespace {

using ScoreTest::makeNote;
using ScoreTest::makeWords;
using ScoreTest::placed;

SongTimeStructure::SectionTempo tempo(SongTime time, float value)
{
    return SongTimeStructure::SectionTempo(time, value);
}

} // namespace

TEST(TrackEditing, SlurRunsFromTheEarlierNoteIntoNotesAndDocument)
{
    QDomDocument document;
    // The XML has no white space between the elements, so child i belongs to event i; a text node
    // in between would shift the links.
    ASSERT_TRUE(document.setContent(QByteArray("<measure><note/><note/><direction/><note/></measure>")));
    SequenceTrack track;
    const QDomNodeList elements = document.documentElement().childNodes();
    for (int i = 0; i < 4; ++i) {
        std::shared_ptr<SequenceTrack::Event> event;
        if (i == 2)
            event = makeWords(SongTime(0, float(i)), "cresc.");
        else
            event = makeNote(SongTime(0, float(i)), 60 + i);
        // This link is what carries the slur from the note into its XML element.
        event->domNodes() = EventDOMNodes(elements.at(i));
        track.addSequenceEvent(event);
    }

    // The indexes come in reverse, yet the slur has to begin at event 1 and end at event 3. Both
    // ends carry number 2, which pairs them, and SlurBelow is written as the orientation "under".
    ASSERT_TRUE(track.createSlurByIndex(3, 1, Expression::SlurBelow, 2));
    const NoteSequenceEvent* begin = track.event(1)->asNoteEvent();
    const NoteSequenceEvent* end = track.event(3)->asNoteEvent();
    EXPECT_EQ(begin->expression().slur, Expression::SlurBelow);
    EXPECT_EQ(begin->visual().slurBeginNumber, 2);
    EXPECT_EQ(end->expression().slurEnd, Expression::SlurEnds);
    EXPECT_EQ(end->visual().slurEndNumber, 2);
    const QDomElement startSlur = elements.at(1).firstChildElement("notations").firstChildElement("slur");
    EXPECT_EQ(startSlur.attribute("type"), "start");
    EXPECT_EQ(startSlur.attribute("orientation"), "under");
    EXPECT_EQ(startSlur.attribute("number"), "2");
    EXPECT_EQ(elements.at(3).firstChildElement("notations").firstChildElement("slur").attribute("type"), "stop");

    TraceCapture traces;
    // A slur needs two different events, and index 4 is one past the last of the four; both calls
    // give the same index error.
    EXPECT_FALSE(track.createSlurByIndex(3, 3, Expression::SlurAbove, 1));
    EXPECT_FALSE(track.createSlurByIndex(1, 4, Expression::SlurAbove, 1));
    EXPECT_EQ(traces.count(Trace::Error, "SequenceTrack::D::createSlurByIndex # Index error"), 2);
    EXPECT_FALSE(track.createSlurByIndex(0, 2, Expression::SlurAbove, 1));
    EXPECT_TRUE(traces.contains(Trace::Error, "(Scorebase::NoteSequenceEvent Scorebase::WordsSequenceEvent)"));
    EXPECT_FALSE(track.createTie(0, 1));
    EXPECT_TRUE(traces.contains(Trace::Error, "SequenceTrack::D::createTie # Unimplemented"));
}

TEST(TrackEditing, SlurByIdFindsNotesAndChords)
{
    SequenceTrack track;
    auto first = makeNote(SongTime(0, 0.0f), 60);
    first->visual().slurBeginNumber = 3;
    track.addSequenceEvent(first);
    auto base = makeNote(SongTime(0, 4.0f), 64);
    track.addSequenceEvent(base);
    auto upper = makeNote(SongTime(0, 4.0f), 67);
    upper->visual().chordBaseId = base->id().value();
    track.addSequenceEvent(upper);
    // The number in use is 3, so the next is 4: the allocation goes above it and does not fill the
    // gap at 1.
    EXPECT_EQ(track.allocateSlurId(), 4);

    // A slur number of 0 takes the next free one; a later chord note hands over to its chord's first.
    ASSERT_TRUE(track.createSlurById(first->id(), upper->id(), Expression::SlurAbove, 0));
    EXPECT_EQ(first->visual().slurBeginNumber, 4);
    // The note upper belongs to the chord of base through chordBaseId, so the slur's end is stored
    // on base and upper stays without one.
    EXPECT_EQ(base->expression().slurEnd, Expression::SlurEnds);
    EXPECT_EQ(upper->expression().slurEnd, Expression::NoSlurEnd);

    TraceCapture traces;
    EXPECT_FALSE(track.createSlurById(first->id(), EventId(77), Expression::SlurAbove, 1));
    // The trace shows each id with the index found for it: id 1 is event 0, and id 77 has none,
    // hence -1.
    EXPECT_TRUE(traces.contains(Trace::Error, "could not find notes, id1: 1 -> 0 id2: 77 -> -1"));
    auto twin = makeNote(SongTime(1, 0.0f), 65);
    // Two events now share id 1. The missing id 78 makes the next call fail in any case, so the
    // trace is what shows that the double id was noticed.
    twin->setId(first->id());
    track.addSequenceEvent(twin);
    EXPECT_TRUE(track.createSlurById(first->id(), EventId(78), Expression::SlurAbove, 1) == false);
    EXPECT_TRUE(traces.contains(Trace::Error, "SequenceTrack::D::createSlurById # Multiple events with id1 1"));
}

TEST(TrackEditing, EmptyBarsGoInFrontOfTheMusic)
{
    // A 3/4 piece whose first note comes after a quarter's wait, behind clef, key and time at 0:0.
    auto structure = std::make_shared<SongTimeStructure>();
    structure->createFixedTimeSignature(3, 3, 4);
    SequenceTrack track;
    track.addSequenceEvent(std::make_shared<LinearVisualSequenceEvent>(CharGClef, 0));
    track.addSequenceEvent(std::make_shared<KeySignatureSequenceEvent>(1, 0));
    track.addSequenceEvent(std::make_shared<TimeSignatureSequenceEvent>(TimeSignature(3, 4)));
    auto first = makeNote(SongTime(0, 4.0f));
    track.addSequenceEvent(first);
    track.addSequenceEvent(makeNote(SongTime(1, 0.0f)));

    // The structure grows first, so the track is handed timing that already includes the new bars.
    ASSERT_TRUE(structure->prependEmptyBars(2));
    ASSERT_TRUE(track.prependEmptyBars(structure, 2));

    struct Expected
    {
        const char* kind;
        SongTime begin;
        float duration;
    };
    // Two empty bars of 12 sixteenths each get a rest and a closing bar line. The marks at 0:0
    // stay in front, while the notes move by two bars, 0:4 to 2:4 and 1:0 to 3:0. The first note's
    // wait becomes a rest of 4 at 2:0. Five old events, three rests and two bar lines make ten.
    const Expected expected[] = {
        {"clef", SongTime(0, 0.0f), 1.0f},
        {"key", SongTime(0, 0.0f), 1.0f},
        {"time", SongTime(0, 0.0f), 1.0f},
        {"rest", SongTime(0, 0.0f), 12.0f},
        {"bar line", SongTime(1, 0.0f), 1.0f},
        {"rest", SongTime(1, 0.0f), 12.0f},
        {"bar line", SongTime(2, 0.0f), 1.0f},
        {"rest", SongTime(2, 0.0f), 4.0f},
        {"note", SongTime(2, 4.0f), 1.0f},
        {"note", SongTime(3, 0.0f), 1.0f},
    };
    ASSERT_EQ(track.sequenceEventCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& event = track.event(i);
        EXPECT_EQ(event->beginTime(), expected[i].begin) << i << " " << expected[i].kind;
        EXPECT_FLOAT_EQ(event->durationSixteenths(), expected[i].duration) << i << " " << expected[i].kind;
    }
    // The rest of 4 sixteenths that fills the wait differs from the whole-bar rest at index 3 in
    // its shape and in having an id.
    EXPECT_EQ(track.event(7)->noteVisual()->shape, 0x10005);
    EXPECT_TRUE(track.event(7)->hasId());
    EXPECT_EQ(track.event(3)->noteVisual()->shape, 0x10007);
    EXPECT_FALSE(track.event(3)->hasId());
    EXPECT_EQ(track.event(4)->asLinearVisualEvent()->symbol(), CharBarlineSingle);

    TraceCapture traces;
    EXPECT_FALSE(track.prependEmptyBars(structure, -1));
    EXPECT_EQ(track.event(9)->beginTime(), SongTime(3, 0.0f));
    EXPECT_EQ(traces.countAtLeast(Trace::Error), 1);
}

TEST(TrackEditing, EmptyBarsThatWouldMoveAnEventBeyondTheLastBarChangeNothing)
{
    // The first note waits a quarter, so a prepend that went ahead would add rests as well.
    auto structure = std::make_shared<SongTimeStructure>();
    structure->create44TimeSignature(2);
    SequenceTrack track;
    track.addSequenceEvent(makeNote(SongTime(0, 4.0f)));
    track.addSequenceEvent(makeNote(SongTime(SongTime::maxBar - 1, 0.0f)));
    const auto before = track.clone();
    struct Case
    {
        int count;
        const char* trace;
    };
    // With maxBar - 1 printed as 16777215, a move by 2 would give 16777217, one beyond maxBar. The
    // first note could move, so the later one must be checked before the first is changed. The
    // largest int is already refused at the first note, whose 4 sixteenths are printed as 1.000.
    const Case cases[] = {
        {2, "SequenceTrack::prependEmptyBars # The event at 16777215:0.000 cannot move 2 bars"},
        {std::numeric_limits<int>::max(), "SequenceTrack::prependEmptyBars # The event at 0:1.000 cannot move"},
    };
    for (const Case& c : cases) {
        TraceCapture traces;
        EXPECT_FALSE(track.prependEmptyBars(structure, c.count));
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << traces.dump().constData();
        EXPECT_TRUE(track.isIdentical(*before)) << c.count;
    }
    // One bar takes the last note exactly to maxBar, which is still allowed.
    EXPECT_TRUE(track.prependEmptyBars(structure, 1));
    EXPECT_EQ(track.eventsRef().back()->beginTime(), SongTime(SongTime::maxBar, 0.0f));
}

TEST(TrackEditing, LeadingRestsSplitTheWaitIntoRestValues)
{
    auto structure = std::make_shared<SongTimeStructure>();
    structure->create44TimeSignature(2);
    SequenceTrack track;
    // A wait of 11 splits from the longest rest down into 8, 2 and 1, starting at 0, 8 and 10.
    // With a count of 0 no bars are added and just the wait is filled.
    track.addSequenceEvent(makeNote(SongTime(0, 11.0f)));
    ASSERT_TRUE(track.prependEmptyBars(structure, 0));
    const std::vector<std::shared_ptr<RestSequenceEvent>> rests = track.eventsByType<RestSequenceEvent>();
    ASSERT_EQ(rests.size(), 3u);
    EXPECT_EQ(rests[0]->visual().shape, 0x10006);
    EXPECT_EQ(rests[1]->beginTime(), SongTime(0, 8.0f));
    EXPECT_FLOAT_EQ(rests[1]->durationSixteenths(), 2.0f);
    EXPECT_EQ(rests[2]->beginTime(), SongTime(0, 10.0f));
    EXPECT_EQ(rests[2]->visual().shape, 0x10003);

    // A first note far beyond its bar (a broken score) still gets a bounded wait.
    SequenceTrack broken;
    broken.addSequenceEvent(makeNote(SongTime(0, 1.0e9f)));
    EXPECT_TRUE(broken.prependEmptyBars(structure, 0));
    // Five events are the note and at most four rests.
    EXPECT_LE(broken.sequenceEventCount(), 5u);
}

TEST(TrackEditing, ManyTextsAtOneMomentKeepOneOfEach)
{
    // A broken or generated score may pile thousands of texts onto one moment; every distinct text
    // stays once, in its first place, and the clean-up stays a single pass.
    SequenceTrack track;
    const int texts = 20000;
    // The numbers 0 to 99 come round 200 times, so the first hundred events already hold each text
    // once and the survivors keep that order.
    for (int i = 0; i < texts; ++i)
        track.addSequenceEvent(makeWords(SongTime(0, 0.0f), QByteArray::number(i % 100).constData()));
    EXPECT_EQ(track.removeDuplicateEvents(), texts - 100);
    ASSERT_EQ(track.sequenceEventCount(), 100u);
    EXPECT_EQ(track.event(0)->asWordsEvent()->words(), "0");
    EXPECT_EQ(track.event(99)->asWordsEvent()->words(), "99");
}

TEST(TrackEditing, CleanUps)
{
    SequenceTrack track;
    // Tempo marks at the same time count as duplicates even when their values differ, and the
    // first, 100, stays.
    track.addSequenceEvent(std::make_shared<TempoSequenceEvent>(tempo(SongTime(0, 0.0f), 100.0f)));
    track.addSequenceEvent(std::make_shared<TempoSequenceEvent>(tempo(SongTime(0, 0.0f), 80.0f)));
    track.addSequenceEvent(makeWords(SongTime(1, 0.0f), "dolce"));
    track.addSequenceEvent(makeNote(SongTime(1, 0.0f)));
    // The note in between does not hide the repeated text: duplicates are found within the moment,
    // not just between neighbours.
    track.addSequenceEvent(makeWords(SongTime(1, 0.0f), "dolce"));
    track.addSequenceEvent(makeWords(SongTime(1, 0.0f), "rit."));
    EXPECT_EQ(track.removeDuplicateEvents(), 2);
    ASSERT_EQ(track.sequenceEventCount(), 4u);
    EXPECT_FLOAT_EQ(track.event(0)->asTempoEvent()->tempo().value, 100.0f);
    EXPECT_EQ(track.event(3)->asWordsEvent()->words(), "rit.");

    track.addSequenceEvent(std::make_shared<TempoSequenceEvent>(tempo(SongTime(2, 0.0f), 60.0f)));
    // One of the two tempo marks goes; the other removed event is not a tempo mark, so a text such
    // as "rit." counts as a tempo change too.
    EXPECT_EQ(track.removeTempoChanges(), 2);
    EXPECT_EQ(track.eventsByType<TempoSequenceEvent>().size(), 1u);

    // A tempo text before the first tempo mark is the one that stays.
    SequenceTrack textFirst;
    textFirst.addSequenceEvent(makeWords(SongTime(0, 0.0f), "Andante"));
    textFirst.addSequenceEvent(std::make_shared<TempoSequenceEvent>(tempo(SongTime(0, 4.0f), 72.0f)));
    EXPECT_EQ(textFirst.removeTempoChanges(), 1);
    EXPECT_EQ(textFirst.event(0)->asWordsEvent()->words(), "Andante");
}

TEST(TrackEditing, RepeatedClefSymbolsOfAStaffGo)
{
    SequenceTrack track;
    track.addSequenceEvent(placed(std::make_shared<LinearVisualSequenceEvent>(CharGClef, 0), SongTime(0, 0.0f)));
    track.addSequenceEvent(placed(std::make_shared<LinearVisualSequenceEvent>(CharFClef, 1), SongTime(0, 0.0f)));
    track.addSequenceEvent(
        placed(std::make_shared<LinearVisualSequenceEvent>(CharBarlineSingle, 1), SongTime(1, 0.0f)));
    // This is the one redundant clef: staff 1 already has the F clef, and the bar line in between
    // does not end it.
    track.addSequenceEvent(placed(std::make_shared<LinearVisualSequenceEvent>(CharFClef, 1), SongTime(1, 0.0f)));
    track.addSequenceEvent(placed(std::make_shared<LinearVisualSequenceEvent>(CharCClef, 0), SongTime(2, 0.0f)));
    // Staff 0 began with a G clef, but the C clef at bar 2 came in between, so this is a real
    // change. The comparison is with the staff's latest clef.
    track.addSequenceEvent(placed(std::make_shared<LinearVisualSequenceEvent>(CharGClef, 0), SongTime(3, 0.0f)));
    EXPECT_EQ(track.removeRedundantClefs(), 1);
    ASSERT_EQ(track.sequenceEventCount(), 5u);
    EXPECT_EQ(track.event(2)->asLinearVisualEvent()->symbol(), CharBarlineSingle);
    EXPECT_EQ(track.event(4)->asLinearVisualEvent()->symbol(), CharGClef);
}

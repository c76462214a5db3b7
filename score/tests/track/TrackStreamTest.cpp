/*
 * Exercises the stored form of a SequenceTrack from both sides, writer and reader. A record runs
 * magic number, version, channel, counter, metadata, tagged events and end marker, and the helpers
 * produce it in two ways. written() goes through the track's own writer, which shortens, clamps or
 * leaves out what could not be read back, while record() lays the items down by hand so that
 * damaged or out-of-range values reach the reader. The tests then compare the track that comes
 * back, the result of the read and the captured traces. Each test builds its own tracks and
 * streams, so they can run in any order.
 */
#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/HorizontalVisualSequenceEvent.h>
#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/VolumeSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <Basalt/Demangle.h>
#include <KorvTest/TraceCapture.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::Expression;
using Toneforge::NoteNumber;
using Wirepack::ReadStream;
using Wirepack::WriteStream;

namespace {

// Goes before each event in a record. The event's own write() starts at its type code and does not
// include this tag, so hand-made records have to add it.
constexpr uint32_t eventTag = 0x746E7645;
// Closes the record where another event tag could have stood. Stored low byte first, it is the
// final 454e4400 of the empty track below.
constexpr uint32_t endMarker = 0x00444E45;

// Bytes as the track's writer makes them. Events or clefs outside the limits are dropped with a
// warning on this path, so it cannot be used to feed the reader bad values.
QByteArray written(const SequenceTrack& track)
{
    QByteArray buffer;
    WriteStream stream(buffer);
    track.write(stream);
    return stream.data();
}

// A record laid down item by item, for streams the writer would never produce.
QByteArray record(int version, const std::function<void(WriteStream&)>& body, bool withEnd = true)
{
    QByteArray buffer;
    WriteStream stream(buffer);
    // Set before the body runs, so that events written through this stream see the same version as
    // the one stored in the header.
    stream.setApplicationDataVersion(version);
    stream.write<uint32_t>(0x72546553);
    stream.write<int32_t>(version);
    stream.write<int32_t>(0); // channel
    stream.write<int32_t>(0); // counter
    body(stream);
    // Without the marker the reader runs out of bytes at the place where it looks for the next tag
    // or the end.
    if (withEnd)
        stream.write<uint32_t>(endMarker);
    return stream.data();
}

// Metadata of no staffs, two empty strings and a zero integer: four items of four zero bytes, the
// same four that follow the counter in the empty track's record.
void emptyMetaData(WriteStream& stream)
{
    SequenceTrack::MetaData().write(stream);
}

// Writes the event directly, past the checks of SequenceTrack::write. A note beyond the last bar
// can be put into a record this way, whereas the track's writer would leave it out.
void writeEvent(WriteStream& stream, const SequenceTrack::Event& event)
{
    stream.write<uint32_t>(eventTag);
    event.write(stream);
}

// Reads into a track the caller owns, which need not be empty. Several tests pass one that already
// holds events or metadata to see what a read replaces.
bool readInto(SequenceTrack& track, const QByteArray& bytes)
{
    ReadStream stream(bytes);
    return track.read(stream);
}

using ScoreTest::placed;

// A track with every event class, each field away from its default.
std::shared_ptr<SequenceTrack> everyEventTrack()
{
    auto track = std::make_shared<SequenceTrack>();
    track->setChannel(41);
    SequenceTrack::MetaData& meta = track->metaData();
    meta.setName(QString::fromUtf8("Violon à cordes"));
    meta.setAbbreviation("Vl.");
    meta.setSynthInstrumentId(Toneforge::InstrumentDefinitionId("com.korvale.default.violin"));
    // Two clefs on staff 0 and a line count on staff 1 make the metadata hold two staffs with
    // different contents, so a mix-up between staffs would show.
    meta.addClef(0, SongTime(0, 0.0f), ClefTreble, 2);
    meta.addClef(0, SongTime(4, 6.5f), ClefAlto, 3);
    meta.setStaffLineCount(1, 1);

    NoteVisual visual;
    visual.staff = 1;
    visual.stem = NoteVisual::StemDown;
    visual.addFingering(3, NoteVisual::PlacementBelow, 0xFF00FF00);
    auto note = placed(
        std::make_shared<NoteSequenceEvent>(5, NoteNumber(66), 0.25f, visual, QChar('F')), SongTime(1, 2.5f), 6.0f);
    note->setInstrumentDefinitionId(Toneforge::InstrumentDefinitionId("com.korvale.default.viola"));
    note->setFrequencyOffsetMultiplier(1.01f);
    note->expression().articulation = 0x1D17C;
    note->expression().tied = 1;
    note->expression().setCombiningTremolo(3, Expression::TremoloStart);
    // The track hands out identifiers as events are added, 1 for this note up to 9 for the repeat
    // sign, but keeps the events in time order. The signatures at 0:0, added fourth and fifth,
    // therefore come first in the track with identifiers 4 and 5.
    track->addSequenceEvent(note);

    NoteVisual restVisual;
    restVisual.staff = 1;
    track->addSequenceEvent(placed(std::make_shared<RestSequenceEvent>(restVisual), SongTime(1, 8.5f), 8.0f));
    // No placed() is needed for the tempo event: it takes its begin time from the section, which
    // the read-back test checks as 2:4.
    SongTimeStructure::SectionTempo section(SongTime(2, 4.0f), 72.0f);
    section.beatUnit = BeatUnitDottedQuarter;
    track->addSequenceEvent(std::make_shared<TempoSequenceEvent>(section));
    track->addSequenceEvent(placed(std::make_shared<TimeSignatureSequenceEvent>(12, 8, CharNone), SongTime(0, 0.0f)));
    track->addSequenceEvent(placed(std::make_shared<KeySignatureSequenceEvent>(-3, 2), SongTime(0, 0.0f)));
    track->addSequenceEvent(
        placed(std::make_shared<VolumeSequenceEvent>(Toneforge::VolumeSf, 1, VolumeSequenceEvent::Align(2)),
            SongTime(3, 0.0f)));
    track->addSequenceEvent(std::make_shared<WordsSequenceEvent>(SongTime(3, 1.0f), QString::fromUtf8("très doux"),
        WordsSequenceEvent::JustifyRight, NoteVisual::PlacementBelow, 1));
    track->addSequenceEvent(placed(std::make_shared<HorizontalVisualSequenceEvent>(
                                       CharDiminuendoHairpin, 1, HorizontalVisualSequenceEvent::Align(2)),
        SongTime(3, 2.0f), 12.0f));
    track->addSequenceEvent(placed(std::make_shared<LinearVisualSequenceEvent>(CharRepeatRight, 1), SongTime(4, 0.0f)));
    return track;
}

} // namespace

// Pins the bytes themselves, so a change of layout shows even if writer and reader change
// together. The items are magic, version 3, channel 7, counter 12, four zero items of metadata and
// the end marker, all stored low byte first.
TEST(TrackStream, EmptyTrackIsNineItems)
{
    SequenceTrack track;
    track.setChannel(7);
    track.setIdCounter(12);
    const QByteArray expected = QByteArray::fromHex("53655472 03000000 07000000 0c000000 00000000 00000000 00000000 "
                                                    "00000000 454e4400");
    EXPECT_EQ(written(track).toHex(' '), expected.toHex(' '));
}

TEST(TrackStream, EveryEventClassReadsBack)
{
    const auto source = everyEventTrack();
    const QByteArray bytes = written(*source);

    SequenceTrack copy;
    // The copy starts out with metadata and a rest of its own. The rest must be gone after the
    // read, or the comparison with the source would fail, while the instrument and the support
    // line setting are not in the record and must survive.
    copy.metaData().setInstrumentId(Voicebook::InstrumentId("violin"));
    copy.metaData().setEnableSupportLines(false, false);
    copy.addSequenceEvent(std::make_shared<RestSequenceEvent>(NoteVisual()));
    TraceCapture traces;
    // Asserted rather than expected, because the checks below look up events by type and index and
    // need a complete track.
    ASSERT_TRUE(readInto(copy, bytes)) << traces.dump().constData();
    // Identifiers were handed out in the order the events were added, not in time order.
    EXPECT_EQ(traces.countAtLeast(Trace::Warning), traces.count(Trace::Warning, "risk for duplicate ids"));
    ASSERT_TRUE(copy.isIdentical(*source));
    // What the reader keeps of its own metadata.
    EXPECT_STREQ(copy.metaData().instrumentId().c_str(), "violin");
    EXPECT_FALSE(copy.metaData().enableSupportLines());
    EXPECT_EQ(copy.metaData().staffLineCount(1), 1);
    EXPECT_EQ(copy.metaData().clef(SongTime(4, 6.5f), 0), ClefAlto);
    EXPECT_EQ(copy.metaData().ensureStaff(0)->clefs.value(SongTime(4, 6.5f)).line, 3);

    // Fields that the comparison leaves out.
    const auto* note = copy.eventsByType<NoteSequenceEvent>().front().get();
    // A difference in these fields would pass isIdentical unnoticed, so a new field of that kind
    // needs its own line here.
    EXPECT_STREQ(note->instrumentDefinitionId().c_str(), "com.korvale.default.viola");
    EXPECT_FLOAT_EQ(note->frequencyOffsetMultiplier(), 1.01f);
    EXPECT_EQ(note->expression().tremoloType, Expression::TremoloStart);
    EXPECT_EQ(note->expression().tied, 1);
    EXPECT_EQ(note->visual().fingerings[0].colour, 0xFF00FF00u);
    EXPECT_EQ(note->step(), QChar('F'));
    const auto tempo = copy.eventsByType<TempoSequenceEvent>().front();
    EXPECT_EQ(tempo->tempo().beatUnit, BeatUnitDottedQuarter);
    EXPECT_EQ(tempo->beginTime(), SongTime(2, 4.0f));
    const auto key = copy.eventsByType<KeySignatureSequenceEvent>().front();
    EXPECT_EQ(key->precedingFifths(), 2);
    // Indices follow time order: two signatures at 0:0, note, rest, tempo, then volume at 5, words
    // at 6, hairpin at 7 and repeat at 8. Adding an event to everyEventTrack() at an earlier time
    // shifts them.
    const auto* words = copy.event(6)->asWordsEvent();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->justify(), WordsSequenceEvent::JustifyRight);
    EXPECT_EQ(words->placement(), NoteVisual::PlacementBelow);
    EXPECT_EQ(copy.event(5)->asVolumeEvent()->align(), 2);
    EXPECT_EQ(copy.event(7)->asHorizontalVisualEvent()->symbol(), CharDiminuendoHairpin);
}

TEST(TrackStream, RecordVersionGovernsTheExpressionAndIsScopedToTheRecord)
{
    NoteSequenceEvent note;
    note.expression().tremoloLineCount = 2;
    note.expression().tremoloType = Expression::TremoloStart;
    // Version 2 keeps the number of tremolo lines but not the tremolo type, so the type set above
    // must come back as NoTremolo although the line count is still 2.
    const QByteArray oldRecord = record(2, [&](WriteStream& stream) {
        emptyMetaData(stream);
        writeEvent(stream, note);
    });
    SequenceTrack track;
    ReadStream stream(oldRecord);
    // A value different from the record's 2 makes both mistakes visible: reading the note by the
    // caller's version, or leaving the record's version on the stream after the read.
    stream.setApplicationDataVersion(7);
    ASSERT_TRUE(track.read(stream));
    EXPECT_EQ(stream.applicationDataVersion(), 7);
    const auto read = track.eventsByType<NoteSequenceEvent>().front();
    EXPECT_EQ(read->expression().tremoloLineCount, 2);
    EXPECT_EQ(read->expression().tremoloType, Expression::NoTremolo);
}

TEST(TrackStream, EventsStoredOutOfOrderComeBackInTimeOrder)
{
    const QByteArray bytes = record(3, [](WriteStream& stream) {
        emptyMetaData(stream);
        // Bars 3, 1, 2 are stored in that order and must come back as 1, 2, 3. Each identifier
        // equals its bar, so the identifiers ascend once the events are sorted.
        for (int bar : {3, 1, 2}) {
            NoteSequenceEvent note(0, NoteNumber(60 + bar), 0.5f, NoteVisual(), QChar());
            note.setBeginTime(SongTime(bar, 0.0f));
            note.setId(EventId(uint64_t(bar)));
            writeEvent(stream, note);
        }
    });
    SequenceTrack track;
    ASSERT_TRUE(readInto(track, bytes));
    ASSERT_EQ(track.sequenceEventCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(track.event(i)->beginTime().bar, int(i) + 1);
}

TEST(TrackStream, BrokenRecordsFailWithTheirTrace)
{
    NoteSequenceEvent note;
    // One damaged record with the text its error trace must contain. The text may be part of the
    // message, as in "is beyond".
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* trace;
        // Events still in the track after the failure. A failed read does not take back the events
        // it has already added, so this is not zero in every case.
        size_t eventsLeft;
    };
    // Spells out a words event item by item, since the event's writer would clamp the staff: tag,
    // type code, time, duration, identifier, text, staff and two further fields. Staff 99 is the
    // highest that reads.
    auto wordsOnStaff = [](int staff) {
        return record(3, [staff](WriteStream& stream) {
            emptyMetaData(stream);
            stream.write<uint32_t>(eventTag);
            stream.write<uint32_t>(SequenceTrack::Event::TypeWords);
            SongTime().write(stream);
            stream.write<float>(1.0f);
            stream.write<uint64_t>(1);
            stream.writeString("dolce");
            stream.write<int32_t>(staff);
            stream.write<int32_t>(0);
            stream.write<uint8_t>(0);
        });
    };
    auto staffs = [](uint32_t count, int clefs) {
        return record(3, [=](WriteStream& stream) {
            stream.write<uint32_t>(count);
            // At most 20 staffs are really written, so the count of 0x7FFFFFFF does not build a
            // huge buffer. For 17 all of them are there, and the refusal comes from the limit of
            // 16 and not from missing bytes.
            for (uint32_t i = 0; i < std::min(count, 20u); ++i) {
                stream.write<int32_t>(5);
                // Only the number of clefs is written here. With 3 announced, the reader finds the
                // two strings and the integer where the clefs should be.
                stream.write<int32_t>(clefs);
            }
            stream.writeString("");
            stream.writeString("");
            stream.write<int32_t>(0);
        });
    };
    // One staff of five lines with a single clef, whose time is the one thing that varies. The
    // same helper serves a refused time and, after the loop, an accepted one.
    auto clefAt = [](const SongTime& time) {
        return record(3, [time](WriteStream& stream) {
            stream.write<int32_t>(1); // staffs
            stream.write<int32_t>(5);
            stream.write<int32_t>(1); // clefs
            time.write(stream);
            stream.write<uint16_t>(ClefBass);
            stream.write<int32_t>(4);
            stream.writeString("");
            stream.writeString("");
            stream.write<int32_t>(0);
        });
    };
    auto noteInBar = [](int32_t bar) {
        return record(3, [bar](WriteStream& stream) {
            emptyMetaData(stream);
            NoteSequenceEvent far(0, NoteNumber(60), 0.5f, NoteVisual(), QChar());
            far.setBeginTime(SongTime(bar, 0.0f));
            writeEvent(stream, far);
        });
    };
    auto tempoInBar = [](int32_t bar) {
        return record(3, [bar](WriteStream& stream) {
            emptyMetaData(stream);
            TempoSequenceEvent tempo(SongTimeStructure::SectionTempo(SongTime(bar, 0.0f), 80.0f));
            // Moves the event itself back to 0:0 while its section stays in the given bar. The
            // common time check then passes, and the refusal has to come from the section's own
            // time.
            tempo.setBeginTime(SongTime());
            writeEvent(stream, tempo);
        });
    };
    // The expected text shows which step refused the record. Staff 100 is refused while the words
    // event is read, whereas staff -1 gets through that and is rejected by the track as an invalid
    // event. Numbers are read low byte first, so the bytes 61 62 63 64 of "abcd" are reported as
    // 64636261, and an empty input reads as header 0. Versions 0 and 4 lie just outside what the
    // reader takes.
    const Case cases[] = {
        {"wrong magic", QByteArray("abcd", 4), "Invalid magic header 64636261", 0},
        {"nothing", QByteArray(), "Invalid magic header 0", 0},
        {"version 0", record(0, emptyMetaData), "Invalid version 0", 0},
        {"version 4", record(4, emptyMetaData), "Invalid version 4", 0},
        {"no end marker",
            record(
                3,
                [&](WriteStream& stream) {
                    emptyMetaData(stream);
                    // This note is complete and already in the track when the missing end is
                    // noticed, hence the one event left.
                    writeEvent(stream, note);
                },
                false),
            "Unexpected end header 0", 1},
        {"unknown event",
            record(3,
                [](WriteStream& stream) {
                    emptyMetaData(stream);
                    stream.write<uint32_t>(eventTag);
                    stream.write<uint32_t>(0x656E6F4E);
                }),
            "Could not create event of type 656e6f4e", 0},
        {"words on staff 100", wordsOnStaff(100), "Could not read event of type Scorebase::WordsSequenceEvent", 0},
        {"words on staff -1", wordsOnStaff(-1), "SequenceTrack::D::read # Invalid event", 0},
        {"17 staffs", staffs(17, 0), "17 staffs, at most 16", 0},
        {"more staffs than bytes", staffs(0x7FFFFFFF, 0), "items, and there is room for", 0},
        {"clef count without clefs", staffs(1, 3), "Invalid metadata", 0},
        {"clef below the first bar", clefAt(SongTime(-1, 0.0f)), "Clef time -1:0.000 is not a time of the song", 0},
        {"note beyond the last bar", noteInBar(SongTime::maxBar + 1),
            "SequenceTrack::Event::readCore # (Scorebase::NoteSequenceEvent) Bar 16777217 is beyond the last bar "
            "16777216",
            0},
        {"note at the largest bar", noteInBar(std::numeric_limits<int32_t>::max()), "Bar 2147483647 is beyond", 0},
        {"note at the lowest bar", noteInBar(std::numeric_limits<int32_t>::min()),
            "Bar -2147483648 is below bar -16777216", 0},
        {"tempo section at the largest bar", tempoInBar(std::numeric_limits<int32_t>::max()),
            "Could not read event of type Scorebase::TempoSequenceEvent", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that a trace from an earlier record cannot satisfy a later
        // one.
        TraceCapture traces;
        SequenceTrack track;
        EXPECT_FALSE(readInto(track, c.bytes));
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << traces.dump().constData();
        EXPECT_EQ(track.sequenceEventCount(), c.eventsLeft);
    }

    // The values right at the limits must read. One track is used for all three records: the note
    // in the last bar can be event 0 only if the words at 0:0 from the record before were removed.
    SequenceTrack track;
    EXPECT_TRUE(readInto(track, clefAt(SongTime(2, 4.0f))));
    EXPECT_EQ(track.metaData().clef(SongTime(2, 4.0f), 0), ClefBass);
    EXPECT_TRUE(readInto(track, wordsOnStaff(99)));
    EXPECT_EQ(track.event(0)->staff(), 99);
    EXPECT_TRUE(readInto(track, noteInBar(SongTime::maxBar)));
    EXPECT_EQ(track.event(0)->beginTime().bar, SongTime::maxBar);
}

TEST(TrackStream, ClefCountCutOffEndsTheStaffWithoutClefs)
{
    QByteArray buffer;
    WriteStream stream(buffer);
    stream.write<int32_t>(4); // line count, then the stream ends before the clef count
    const QByteArray bytes = stream.data();
    ReadStream reader(bytes);
    SequenceTrack::MetaData::StaffInfo staff;
    // Put in beforehand to show that the read replaces the clefs. A missing count is taken as zero
    // clefs, so the read succeeds and this one must be gone.
    staff.clefs.insert(SongTime(), SequenceTrack::MetaData::ClefItem(ClefBass, 4));
    EXPECT_TRUE(staff.read(reader));
    EXPECT_EQ(staff.lineCount, 4);
    EXPECT_TRUE(staff.clefs.isEmpty());
}

// A staff is read completely or not at all. Clefs are held to stricter times than events: bar -1
// is refused here, while events may lie below the first bar.
TEST(TrackStream, ClefAtATimeOutsideTheSongFailsAndLeavesTheStaff)
{
    struct Case
    {
        SongTime time;
        bool reads;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Refused are bars below 0 or above maxBar and sixteenths that are negative, not a number or
    // infinite. Position 0:0 and a place inside the last bar are the accepted edges.
    const Case cases[] = {{SongTime(-1, 0.0f), false}, {SongTime(std::numeric_limits<int32_t>::min(), 0.0f), false},
        {SongTime(SongTime::maxBar + 1, 0.0f), false}, {SongTime(0, -0.5f), false}, {SongTime(0, nan), false},
        {SongTime(0, inf), false}, {SongTime(0, 0.0f), true}, {SongTime(SongTime::maxBar, 12.5f), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString().c_str());
        QByteArray buffer;
        WriteStream writer(buffer);
        writer.write<int32_t>(4); // line count
        writer.write<int32_t>(2); // clefs: a good one, then the one of the case
        // The good clef comes first, so when the second one fails the reader has already seen
        // valid data that must not end up in the staff.
        SongTime(1, 4.0f).write(writer);
        writer.write<uint16_t>(ClefTreble);
        writer.write<int32_t>(2);
        c.time.write(writer);
        writer.write<uint16_t>(ClefBass);
        writer.write<int32_t>(4);
        const QByteArray bytes = writer.data();

        SequenceTrack::MetaData::StaffInfo staff;
        // A clef found in neither stream. It must still be there after a failure and be gone after
        // a success, where exactly the two stored clefs are counted.
        staff.clefs.insert(SongTime(7, 0.0f), SequenceTrack::MetaData::ClefItem(ClefAlto, 3));
        const SequenceTrack::MetaData::StaffInfo before = staff;
        TraceCapture traces;
        ReadStream reader(bytes);
        ASSERT_EQ(staff.read(reader), c.reads);
        if (!c.reads) {
            EXPECT_TRUE(staff == before);
            EXPECT_TRUE(traces.contains(Trace::Error, "StaffInfo::read # Clef time")) << traces.dump().constData();
            continue;
        }
        EXPECT_EQ(staff.lineCount, 4);
        ASSERT_EQ(staff.clefs.size(), 2);
        EXPECT_EQ(staff.clef(c.time), ClefBass);
    }
}

TEST(TrackStream, EventWhoseCoreIsCutOffIsNotRead)
{
    // Some classes ask nothing of their payload: without the check their events would read at 0:0.
    for (const auto& event : everyEventTrack()->events()) {
        SCOPED_TRACE(Basalt::typeName(*event).constData());
        QByteArray buffer;
        WriteStream writer(buffer);
        event->write(writer);
        const QByteArray bytes = writer.data();
        // The code, the bar, the sixteenth, the duration and half of the identifier.
        for (int size = 4; size < 24; size += 4) {
            SCOPED_TRACE(size);
            const QByteArray cut = bytes.left(size);
            TraceCapture traces;
            ReadStream stream(cut);
            EXPECT_EQ(SequenceTrack::Event::create(stream), nullptr);
            EXPECT_TRUE(traces.contains(Trace::Error, "The record ends within its time, duration or identifier"))
                << traces.dump().constData();
        }
    }

    // The event a failed read was asked of keeps its place; a whole record below the first bar reads.
    KeySignatureSequenceEvent key(2);
    key.setBeginTime(SongTime(-3, 2.0f));
    QByteArray buffer;
    WriteStream writer(buffer);
    key.write(writer);
    const QByteArray bytes = writer.data();
    KeySignatureSequenceEvent read;
    read.setBeginTime(SongTime(5, 1.0f));
    // Eight bytes hold the type code and the bar, so the read fails in the middle of the time. If
    // the bar were assigned as soon as it was read, the event would be left in bar -3 instead of
    // at 5:1.
    const QByteArray head = bytes.left(8);
    ReadStream cut(head);
    EXPECT_FALSE(read.read(cut));
    EXPECT_EQ(read.beginTime(), SongTime(5, 1.0f));
    ReadStream whole(bytes);
    ASSERT_TRUE(read.read(whole));
    EXPECT_EQ(read.beginTime(), SongTime(-3, 2.0f));
    EXPECT_EQ(read.fifths(), 2);
}

TEST(TrackStream, EveryCutOfARecordFailsAndNothingBreaks)
{
    const QByteArray bytes = written(*everyEventTrack());
    // Items take multiples of four bytes, so the cuts fall between or inside items of the record.
    // Even the longest cut lacks the last four bytes, the end marker, and so has to fail.
    for (int size = 0; size < bytes.size(); size += 4) {
        const QByteArray cut = bytes.left(size);
        SequenceTrack track;
        EXPECT_FALSE(readInto(track, cut)) << size;
    }
    // Flipped bytes may read or not, but never crash or hang.
    for (int i = 0; i < bytes.size(); ++i) {
        // A fresh copy each time keeps the damage to a single byte. The result of the read is
        // ignored on purpose, since a flipped byte in a pitch, say, may still give a valid record.
        QByteArray damaged = bytes;
        damaged[i] = char(damaged[i] ^ 0x5A);
        SequenceTrack track;
        readInto(track, damaged);
    }
}

TEST(TrackStream, WriterProducesOnlyWhatTheReaderTakes)
{
    TraceCapture traces;
    SequenceTrack track;
    // The text limit counts bytes, not characters. Each character here takes two, so the cut to
    // 200 bytes leaves 100 characters.
    const QString longText = QString(150, QChar(0xE9)); // 300 bytes of UTF-8
    track.addSequenceEvent(std::make_shared<WordsSequenceEvent>(
        SongTime(), longText, WordsSequenceEvent::JustifyLeft, NoteVisual::PlacementAbove, 120));
    track.metaData().setName(QString(100001, QChar('x')));
    SongTimeStructure::SectionTempo unknownUnit(SongTime(1, 0.0f), 80.0f);
    // A tempo without a beat unit is left out as a whole. The next one, at the same time but with
    // the default quarter, must be kept.
    unknownUnit.beatUnit = BeatUnitNone;
    track.addSequenceEvent(std::make_shared<TempoSequenceEvent>(unknownUnit));
    track.addSequenceEvent(
        std::make_shared<TempoSequenceEvent>(SongTimeStructure::SectionTempo(SongTime(1, 0.0f), 80.0f)));
    track.addSequenceEvent(ScoreTest::makeNote(SongTime(SongTime::maxBar + 1, 0.0f)));
    auto farTempo = std::make_shared<TempoSequenceEvent>(
        SongTimeStructure::SectionTempo(SongTime(SongTime::maxBar + 1, 0.0f), 80.0f));
    // The event stands in bar 2, but its section starts beyond the last bar. The writer has to
    // check both times, and the warning names the event's own, 2:0.
    farTempo->setBeginTime(SongTime(2, 0.0f));
    track.addSequenceEvent(farTempo);

    SequenceTrack copy;
    ASSERT_TRUE(readInto(copy, written(track))) << traces.dump().constData();
    // In time order the track holds the words (0), two tempos at 1:0 (1 and 2), the far tempo (3)
    // and the far note (4). Events 1, 3 and 4 are left out, and the warnings count by this order,
    // not by the order of adding.
    ASSERT_EQ(copy.sequenceEventCount(), 2u);
    EXPECT_EQ(copy.event(0)->asWordsEvent()->words(), QString(100, QChar(0xE9)));
    EXPECT_EQ(copy.event(0)->staff(), 99);
    EXPECT_EQ(copy.metaData().name().size(), 100000);
    EXPECT_EQ(copy.event(1)->asTempoEvent()->tempo().beatUnit, BeatUnitQuarter);
    EXPECT_TRUE(traces.contains(Trace::Warning, "WordsSequenceEvent::write # Text of 300 bytes cut to 200"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Staff 120 written as 99"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out tempo event 1 at 1:0.000"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out tempo event 3 at 2:0.000"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out event 4 at 16777217:0.000: its bar cannot be read back"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "SequenceTrack::MetaData::write # Text of 100001 bytes cut to 100000"));
}

TEST(TrackStream, EventsMovedFarBelowTheFirstBarAreLeftOutOfTheWrittenTrack)
{
    SequenceTrack source;
    source.addSequenceEvent(ScoreTest::makeNote(SongTime(0, 0.0f)));
    source.addSequenceEvent(ScoreTest::makeNote(SongTime(1, 0.0f)));
    SequenceTrack track;
    // Moves the notes from bars 0 and 1 to -16777217 and -16777216. The second lies exactly on the
    // lowest bar that can be read, so it alone is written.
    ASSERT_TRUE(track.merge(source, -SongTime::maxBar - 1)); // edits may move that far

    TraceCapture traces;
    SequenceTrack copy;
    ASSERT_TRUE(readInto(copy, written(track))) << traces.dump().constData();
    ASSERT_EQ(copy.sequenceEventCount(), 1u);
    EXPECT_EQ(copy.event(0)->beginTime(), SongTime(-SongTime::maxBar, 0.0f));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out event 0 at -16777217:0.000: its bar cannot be read back"));
}

TEST(TrackStream, EventsAtPositionsOrOfDurationsTheReaderRefusesAreLeftOut)
{
    SequenceTrack track;
    track.addSequenceEvent(ScoreTest::makeNote(SongTime(0, 0.0f)));
    // 2000 sixteenths are 125 whole notes. The trace gives the position in quarters, 2000 / 4 =
    // 500.
    track.addSequenceEvent(ScoreTest::makeNote(SongTime(0, 2000.0f))); // beyond a bar of 99 whole notes
    auto endless = ScoreTest::makeNote(SongTime(1, 0.0f));
    // An infinite duration is refused like a bad position, although the note begins at an ordinary
    // time.
    endless->setDurationSixteenths(std::numeric_limits<float>::infinity());
    track.addSequenceEvent(endless);

    TraceCapture traces;
    SequenceTrack copy;
    ASSERT_TRUE(readInto(copy, written(track))) << traces.dump().constData();
    ASSERT_EQ(copy.sequenceEventCount(), 1u);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out event 1 at 0:500.000: its position or duration"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out event 2 at 1:0.000: its position or duration of inf"));
}

TEST(TrackStream, ClefsAtTimesTheReaderRefusesAreLeftOut)
{
    SequenceTrack track;
    track.metaData().addClef(0, SongTime(0, 0.0f), ClefTreble, 2);
    // addClef() takes any of these times, so it falls to the writer to leave out the two that the
    // reader would refuse. Otherwise a single such clef would make the whole track unreadable.
    track.metaData().addClef(0, SongTime(-1, 0.0f), ClefBass, 4); // added, but no time of the song
    track.metaData().addClef(0, SongTime(SongTime::maxBar + 1, 0.0f), ClefAlto, 3);
    track.metaData().addClef(0, SongTime(2, 4.0f), ClefBass, 4);

    TraceCapture traces;
    SequenceTrack copy;
    ASSERT_TRUE(readInto(copy, written(track))) << traces.dump().constData();
    ASSERT_EQ(copy.metaData().staffCount(), 1);
    EXPECT_EQ(copy.metaData().ensureStaff(0)->clefs.size(), 2);
    // No clef is stored at 1:0, so the one in force there is the treble clef from 0:0.
    EXPECT_EQ(copy.metaData().clef(SongTime(1, 0.0f), 0), ClefTreble);
    EXPECT_EQ(copy.metaData().clef(SongTime(2, 4.0f), 0), ClefBass);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out the clef at -1:0.000: its time cannot be read back"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Left out the clef at 16777217:0.000"));
}

// After a read, new events must not get an identifier that is already in use. The next one follows
// the larger of the stored counter and the highest identifier among the events read.
TEST(TrackStream, CounterNeverFallsBelowTheEventsRead)
{
    struct Case
    {
        uint64_t counter;
        uint64_t firstId;
        uint64_t nextId;
    };
    const Case cases[] = {
        {7, 1, 8},
        // The stored counter holds the low 32 bits only.
        {(uint64_t(1) << 32) + 3, (uint64_t(1) << 32) + 1, (uint64_t(1) << 32) + 4},
    };
    for (const Case& c : cases) {
        SequenceTrack track;
        // The counter holds the last identifier given out, so the three rests get firstId, firstId
        // + 1 and firstId + 2.
        track.setIdCounter(c.firstId - 1);
        for (int i = 0; i < 3; ++i)
            track.addSequenceEvent(std::make_shared<RestSequenceEvent>(NoteVisual()));
        track.setIdCounter(c.counter);
        SequenceTrack copy;
        ASSERT_TRUE(readInto(copy, written(track)));
        EXPECT_EQ(copy.event(0)->id().value(), c.firstId);
        auto added = std::make_shared<RestSequenceEvent>(NoteVisual());
        copy.addSequenceEvent(added);
        EXPECT_EQ(added->id().value(), c.nextId);
    }
}

TEST(TrackStream, CreateRefusesAnUnknownCodeWithoutConsumingIt)
{
    QByteArray buffer;
    WriteStream writer(buffer);
    writer.write<uint32_t>(0x12345678);
    const QByteArray bytes = writer.data();
    ReadStream stream(bytes);
    TraceCapture traces;
    EXPECT_EQ(SequenceTrack::Event::create(stream), nullptr);
    // The code is looked at without moving the stream, so after a refusal the caller still stands
    // at the start of the event.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(
        traces.contains(Trace::Error, "SequenceTrack::Event::create # Could not create event of type 12345678"));
}

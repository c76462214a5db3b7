/*
 * Tests the data a track keeps for its staves: which clef is in force at a time, how missing clefs
 * are filled in, which staff numbers are accepted, and what copies share. Staves come into being
 * when a setter or ensureStaff() names them, so a staff can exist without a clef.
 */
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/TrackMetaDOMNodes.h>

#include <KorvTest/TraceCapture.h>

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using MetaData = SequenceTrack::MetaData;

TEST(TrackMetaData, ClefInForceAtATime)
{
    MetaData meta;
    meta.addClef(0, SongTime(1, 0.0f), ClefBass, 4);
    meta.addClef(0, SongTime(3, 8.0f), ClefTreble, 2);
    meta.addClef(0, SongTime(3, 8.0f), ClefAlto, 3); // replaces the clef at the same time
    struct Case
    {
        SongTime time;
        Clef clef;
    };
    // The last clef at or before the time applies, and before the first clef at 1:0 that first one
    // does. So 3:7.9 still gives bass, and 3:8 gives the alto clef that replaced the treble.
    const Case cases[] = {{SongTime(0, 4.0f), ClefBass}, {SongTime(1, 0.0f), ClefBass}, {SongTime(3, 7.9f), ClefBass},
        {SongTime(3, 8.0f), ClefAlto}, {SongTime(9, 0.0f), ClefAlto}};
    for (const Case& c : cases)
        EXPECT_EQ(meta.clef(c.time, 0), c.clef) << c.time.toString().c_str();
    EXPECT_EQ(meta.ensureStaff(0)->firstClef(), ClefBass);

    TraceCapture traces;
    // This creates staff 1 without a clef. For it clef() answers ClefNone with an error, whereas
    // firstClef() falls back to treble; a staff number beyond the two gives treble with a debug
    // trace.
    meta.setStaffLineCount(1, 1);
    EXPECT_EQ(meta.clef(SongTime(), 5), ClefTreble);
    EXPECT_TRUE(traces.contains(Trace::Debug, "SequenceTrack::MetaData::clef # staff 5 exceeds size 2"));
    EXPECT_EQ(meta.clef(SongTime(), 1), ClefNone);
    EXPECT_TRUE(traces.contains(Trace::Error, "SequenceTrack::MetaData::StaffInfo::clef # no clefs"));
    EXPECT_EQ(meta.ensureStaff(1)->firstClef(), ClefTreble);
    EXPECT_EQ(meta.staffLineCount(1), 1);
}

TEST(TrackMetaData, EnsureClefsGivesEveryStaffAClefAtTheStart)
{
    TraceCapture traces;
    MetaData meta;
    ASSERT_NE(meta.ensureStaff(0), nullptr);
    meta.addClef(1, SongTime(2, 0.0f), ClefBass, 4);
    meta.ensureClefs();

    EXPECT_EQ(meta.clef(SongTime(), 0), ClefTreble);
    EXPECT_EQ(meta.ensureStaff(0)->clefs.value(SongTime()).line, 3);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Using placebo clef for staff 1"));
    // Before ensureClefs() this lookup would have fallen forward to the bass clef at 2:0. The clef
    // added at the start now answers instead, and the bass clef keeps its place.
    EXPECT_EQ(meta.clef(SongTime(0, 4.0f), 1), ClefTreble);
    EXPECT_EQ(meta.clef(SongTime(2, 0.0f), 1), ClefBass);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Recycling clef 1 for staff 1 which has 1 clefs"));
    EXPECT_TRUE(traces.contains(Trace::Warning, "Old clef at 2:0.000, recyling initial clef"));

    MetaData none;
    none.ensureClefs();
    EXPECT_EQ(none.staffCount(), 0);
}

TEST(TrackMetaData, StaffNumbersOutsideTheBoundAreRefused)
{
    MetaData meta;
    meta.setStaffLineCount(2, 4);
    ASSERT_EQ(meta.staffCount(), 3);
    const int refused[] = {-1, MetaData::maxStaffCount, 1 << 30};
    for (int staff : refused) {
        TraceCapture traces;
        EXPECT_EQ(meta.ensureStaff(staff), nullptr);
        meta.setStaffLineCount(staff, 1);
        meta.addClef(staff, SongTime(), ClefBass, 4);
        EXPECT_EQ(meta.staffLineCount(staff), 5);
        meta.eraseStaff(size_t(staff));
        EXPECT_EQ(meta.staffCount(), 3) << staff;
        // That is one error for each of the five calls above. The cast turns -1 into the largest
        // size_t, which is out of range too.
        EXPECT_GE(traces.count(Trace::Error, "SequenceTrack::MetaData::"), 5) << traces.dump().constData();
    }
    EXPECT_NE(meta.ensureStaff(MetaData::maxStaffCount - 1), nullptr);
    EXPECT_EQ(meta.staffCount(), MetaData::maxStaffCount);
}

TEST(TrackMetaData, CopiesLinkToTheSameDocumentElement)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray("<part-list><score-part id=\"P1\"/></part-list>")));
    MetaData meta;
    meta.setName("Violin I");
    meta.domNodes().setRoot(document.documentElement().firstChild());
    MetaData copy = meta;
    copy.setEnableSupportLines(false, true);
    // The copy refers to the same XML element, so its change shows in the shared document, while
    // the flag itself belongs to each object and meta keeps its own.
    EXPECT_FALSE(document.documentElement().firstChild().firstChildElement("support-lines").isNull());
    EXPECT_TRUE(meta.enableSupportLines());

    // Equality leaves out the instrument, the support lines and the link.
    copy.setInstrumentId(Voicebook::InstrumentId("viola"));
    EXPECT_TRUE(copy == meta);
    copy.setSynthInstrumentId(Toneforge::InstrumentDefinitionId("com.korvale.default.viola"));
    EXPECT_FALSE(copy == meta);

    MetaData unlinked;
    // Assignment replaces the link as well; otherwise copy would still refer to the element it
    // shared with meta.
    copy = unlinked;
    copy.domNodes();
    EXPECT_TRUE(copy.domNodes().root().isNull());
}

/*
 * Checks what MusicXMLParser takes from the part of a score before its music: title, composer,
 * credits and the part list. Documents come either from the fixture header-partlist.xml or from
 * scoreWithHeader, which wraps a header given by the test around one playable note. Each test
 * parses and then reads the result back through the parser's title, composer and part sequences.
 * Where the parser has to fall back or refuse, a TraceCapture set up before the parse holds the
 * message to compare.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/TrackMetaDOMNodes.h>
#include <Toneforge/SoundDefinitions.h>

#include <KorvTest/TraceCapture.h>

#include <QDomElement>

#include <gtest/gtest.h>

using namespace Scorebase;
using namespace MusicXMLTest;
using Basalt::Trace;

namespace {

// A one-part score around a part list and header elements of the test's own.
QByteArray scoreWithHeader(const char* header, const char* partId = "P1")
{
    // The note matters: a document whose parts hold no note to play is refused, so without it a
    // parse would fail whatever the header says.
    return QByteArray("<score-partwise>") + header + "<part id=\"" + partId
        + "\"><measure><note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration>"
          "<type>whole</type></note></measure></part></score-partwise>";
}

} // namespace

TEST(MusicXMLHeader, TitleComposerAndPartHeadersByPartId)
{
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("header-partlist.xml"), MusicXMLParser::Params()));
    // The work title wins over the credits, the last composer over the first and over the credits.
    EXPECT_EQ(parser.title(), QStringLiteral("Header Test"));
    EXPECT_EQ(parser.composer(), QStringLiteral("Second Composer"));
    ASSERT_EQ(parser.partCount(), 4); // the part of rests only is dropped

    struct Expected
    {
        const char* scorePartId;
        const char* name;
        const char* abbreviation;
        const char* instrumentId;
        const char* synthInstrumentId;
        bool supportLines;
    };
    // Listed in the order in which the parser returns the parts, which is not the order of the
    // ids: P3 comes first. The id check at the end of the loop ties each row to its score-part
    // element.
    const Expected expected[] = {
        {"P3", "Acoustic Guitar", "", "acoustic-guitar", "", false},
        {"P1", "Violin I", "Vln. I", "violin", "com.korvale.default.violin", true},
        // The MIDI program names the cello; its name does not make it worse.
        {"P2", "Violoncello", "", "cello", "", true},
        {"P4", "Keys", "", "piano", "com.korvale.default.piano", true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SequenceTrack::MetaData& metaData = parser.partSequence(i)->metaData();
        EXPECT_EQ(metaData.name(), QLatin1String(expected[i].name));
        EXPECT_EQ(metaData.abbreviation(), QLatin1String(expected[i].abbreviation));
        EXPECT_STREQ(metaData.instrumentId().c_str(), expected[i].instrumentId);
        EXPECT_STREQ(metaData.synthInstrumentId().c_str(), expected[i].synthInstrumentId);
        EXPECT_EQ(metaData.enableSupportLines(), expected[i].supportLines);
        const QDomElement scorePart = parser.partSequence(i)->metaData().domNodes().root().toElement();
        EXPECT_EQ(scorePart.tagName(), QStringLiteral("score-part"));
        EXPECT_EQ(scorePart.attribute(QStringLiteral("id")), QLatin1String(expected[i].scorePartId));
    }
}

TEST(MusicXMLHeader, EventIdsOfEachKeptPartHaveTheirOwnRange)
{
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("header-partlist.xml"), MusicXMLParser::Params()));
    for (int part = 0; part < parser.partCount(); ++part) {
        for (const auto& event : parser.partSequence(part)->eventsRef()) {
            // Part p owns the ids strictly between p * 2^32 and (p + 1) * 2^32, so part 1 lies
            // between 4294967296 and 8589934592. The cast comes before the shift because shifting
            // a 32-bit int by 32 is undefined.
            EXPECT_GT(event->id().value(), uint64_t(part) << 32) << part;
            EXPECT_LT(event->id().value(), uint64_t(part + 1) << 32) << part;
        }
    }
}

TEST(MusicXMLHeader, NotesTakeTheSynthesizerInstrumentOfTheirScoreInstrument)
{
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("header-partlist.xml"), MusicXMLParser::Params()));
    // Index 3 is the part "Keys" with id P4. Its notes name different score instruments, so the
    // sound is looked up per note and not once for the part.
    const auto notes = notesOf(*parser.partSequence(3));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]->instrumentDefinitionId(), Toneforge::SoundDefinitions::violaId());
    EXPECT_EQ(notes[1]->instrumentDefinitionId(), Toneforge::SoundDefinitions::pianoId());
    EXPECT_TRUE(notes[2]->instrumentDefinitionId().isEmpty()); // an id the part list does not name
}

TEST(MusicXMLHeader, CreditsFillWhatTheDocumentLeavesOpenAndNothingCarriesOverToTheNextParse)
{
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("header-partlist.xml"), MusicXMLParser::Params()));
    // Expected to be passed over: the credit of page 2, the one without a page, and the words
    // whose size is no number. Of the rest, size 20 gives the title and size 12 the composer; the
    // later words of size 28 do not replace the title although they are larger.
    const QByteArray credits
        = scoreWithHeader("<credit page=\"2\"><credit-words font-size=\"30\">Page Two</credit-words></credit>"
                          "<credit><credit-words font-size=\"30\">No Page</credit-words></credit>"
                          "<credit page=\"1\"><credit-words font-size=\"x-large\">No Size</credit-words>"
                          "<credit-words font-size=\"20\">Credit Title</credit-words>"
                          "<credit-words font-size=\"12\">Credit Composer</credit-words>"
                          "<credit-words font-size=\"28\">Later Title</credit-words></credit>"
                          "<part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list>");
    ASSERT_TRUE(parser.parseXML(credits, MusicXMLParser::Params()));
    EXPECT_EQ(parser.title(), QStringLiteral("Credit Title"));
    EXPECT_EQ(parser.composer(), QStringLiteral("Credit Composer"));
    EXPECT_STREQ(parser.partSequence(0)->metaData().instrumentId().c_str(), "flute");

    // Neither a title nor credits here, so the same parser must come back to empty strings instead
    // of keeping "Credit Title".
    ASSERT_TRUE(
        parser.parseXML(scoreWithHeader("<part-list><score-part id=\"P1\"/></part-list>"), MusicXMLParser::Params()));
    EXPECT_TRUE(parser.title().isEmpty());
    EXPECT_TRUE(parser.composer().isEmpty());
}

TEST(MusicXMLHeader, PartWhoseIdThePartListLacksTakesTheEntryAtItsPlace)
{
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    // The part is called X while the list knows only P1. Both stand first in their order, so X
    // gets the name Viola, and the instrument follows from that name.
    ASSERT_TRUE(parser.parseXML(
        scoreWithHeader("<part-list><score-part id=\"P1\"><part-name>Viola</part-name></score-part></part-list>", "X"),
        MusicXMLParser::Params()));
    EXPECT_EQ(parser.partSequence(0)->metaData().name(), QStringLiteral("Viola"));
    EXPECT_STREQ(parser.partSequence(0)->metaData().instrumentId().c_str(), "viola");
    EXPECT_TRUE(traces.contains(Trace::Warning, "No score-part with id \"X\""));
}

TEST(MusicXMLHeader, DocumentWithoutUsablePartListIsRefused)
{
    // No list, an empty list, and a list that holds a group but no score-part. The part itself is
    // the same playable one as in the other tests, so the header alone causes the refusal.
    const char* const headers[] = {"", "<part-list/>", "<part-list><part-group type=\"start\"/></part-list>"};
    for (const char* header : headers) {
        // A fresh capture for each header, so that the message of one round cannot satisfy the
        // check of the next.
        KorvTest::TraceCapture traces;
        MusicXMLParser parser;
        EXPECT_FALSE(parser.parseXML(scoreWithHeader(header), MusicXMLParser::Params())) << header;
        EXPECT_TRUE(traces.contains(Trace::Error, "MusicXMLParser::D::parseXML # Could not parse part-list")) << header;
    }
}

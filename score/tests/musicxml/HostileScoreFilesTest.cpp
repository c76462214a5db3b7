// Score files that once overflowed, took memory without bound or did not read back once written.

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>

#include <KorvTest/TraceCapture.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

#include <QFile>

using namespace Scorebase;
using Basalt::Trace;

namespace {

// The directory macro is a string literal joined to the path at compile time. EXPECT is used
// because ASSERT cannot return from a function with a result; a file that does not open fails the
// test and yields no bytes.
QByteArray hostileFile(const char* name)
{
    QFile file(QStringLiteral(KORV_TEST_DATA_DIR "/hostile/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QByteArray written(const SongTimeStructure& structure)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    structure.write(stream);
    return stream.data();
}

// A time structure as the byte form holds it: written and read again, it is the same.
void expectReadsBack(const SongTimeStructure& structure)
{
    const QByteArray bytes = written(structure);
    Wirepack::ReadStream stream(bytes);
    SongTimeStructure copy;
    // ASSERT leaves only this helper, not the calling test, and skips a comparison that would say
    // nothing after a failed read.
    ASSERT_TRUE(copy.read(stream));
    EXPECT_TRUE(copy == structure);
}

} // namespace

TEST(HostileScoreFiles, AreRefusedWithATraceOrReadBack)
{
    // Selects the reader a file is given to.
    enum Form { track, song, timeStructure, musicXML };
    struct Case
    {
        const char* file;
        Form form;
        const char* refusal; // null: the file reads, and what it gives reads back once written
    };
    // The count in the time structure case follows from its name: a 32/1 bar has 32 * 16 = 512
    // sixteenths, and 5000 such bars make 2560000.
    const Case cases[] = {
        {"track-event-huge-sixteenth.bin", track, "Sixteenth 3.89639e+21 is not a number from 0 to 1584"},
        {"track-event-inf-sixteenth.bin", track, "Sixteenth inf is not a number from 0 to 1584"},
        {"track-event-nan-sixteenth.bin", track, "Sixteenth nan is not a number from 0 to 1584"},
        {"song-event-huge-sixteenth.bin", song, "is not a number from 0 to 1584"},
        {"timestructure-32-1-x5000.bin", timeStructure, "SongTimeStructure::D::read # 2560000 more sixteenths"},
        {"roundtrip-time-33-4.musicxml", musicXML, nullptr},
        {"roundtrip-time-4-64.musicxml", musicXML, nullptr},
        {"roundtrip-time-fuzzed-36-24.musicxml", musicXML, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = hostileFile(c.file);
        // Made anew for each file and before the read, so that the traces looked at below belong
        // to this file.
        KorvTest::TraceCapture traces;
        bool read = false;
        if (c.form == musicXML) {
            MusicXMLParser parser;
            read = parser.parseXML(bytes, MusicXMLParser::Params());
            // A failed parse is not compared here; the check of the read result below reports it.
            if (read)
                expectReadsBack(*parser.timing());
        } else {
            Wirepack::ReadStream stream(bytes);
            // Fresh objects for each case, so nothing read from one file can carry over into the
            // next.
            SongTimeStructure structure;
            SequenceTrack sequence;
            if (c.form == timeStructure)
                read = structure.read(stream);
            else if (c.form == track)
                read = sequence.read(stream);
            else
                read = structure.read(stream) && sequence.read(stream);
            // Checked whether or not the read succeeded, as a refused file must not leave an
            // oversized beat list behind either.
            EXPECT_LE(structure.sixteenthCount(), size_t(SongTimeStructure::maxBeatListEntries));
        }
        // A case with a refusal text must fail to read and one without must succeed; the captured
        // traces are printed on a mismatch.
        EXPECT_EQ(read, c.refusal == nullptr) << traces.dump().constData();
        if (c.refusal) {
            EXPECT_TRUE(traces.contains(Trace::Error, c.refusal)) << traces.dump().constData();
        }
    }
}

// The limit is reached here through many bars that are each acceptable in size, instead of through
// one large count in a stored structure.
TEST(HostileScoreFiles, ScoreOfMoreBarsThanTheBeatListHoldsIsRefused)
{
    // 200 bars of 99/1 need 316800 entries.
    QByteArray measures = "<measure><attributes><divisions>1</divisions><time><beats>99</beats>"
                          "<beat-type>1</beat-type></time></attributes><note><rest/><duration>4</duration></note>"
                          "</measure>";
    // Starts at 1 because the first measure, which sets the time signature, is already in the
    // text. The others name none and stay in 99/1.
    for (int i = 1; i < 200; ++i)
        measures += "<measure><note><rest/><duration>4</duration></note></measure>";
    KorvTest::TraceCapture traces;
    MusicXMLParser parser;
    EXPECT_FALSE(parser.parseXML("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
            + measures + "</part></score-partwise>",
        MusicXMLParser::Params()));
    // 1584 is one bar of 99/1, 99 * 16 sixteenths, so the refusal comes from the single bar that
    // no longer fits and not from the total.
    EXPECT_TRUE(traces.contains(Trace::Error, "SongTimeStructure::appendTimeSignature # 1584 more sixteenths"))
        << traces.dump().constData();
}

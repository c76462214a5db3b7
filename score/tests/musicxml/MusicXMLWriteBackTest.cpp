/*
 * Tests that a parsed MusicXML score can be written back: unedited it comes out byte for byte, and
 * after edits only the touched lines differ. The edit test changes events through the track the
 * parser hands out, saves with that same parser, compares both files with diffLines and then reads
 * the result with a second parser. Parsing has to come before saving. Output goes to temporary
 * directories, so the fixture stays as it is.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <QDomElement>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Scorebase;
using namespace MusicXMLTest;
using Toneforge::Expression;

namespace {

// Gives an empty array when the file cannot be opened, so the tests assert that saving succeeded
// before they compare bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The removed lines stand only in the first text and the added ones only in the second, each list
// in the order of its text.
struct LineDiff
{
    std::vector<std::string> removed;
    std::vector<std::string> added;
};

// The lines of the one text that are not in the other, by their longest common sequence; the
// lines are trimmed.
LineDiff diffLines(const QByteArray& before, const QByteArray& after)
{
    const QList<QByteArray> a = before.split('\n');
    const QList<QByteArray> b = after.split('\n');
    // common[i][j] is the length of the longest common sequence of a from line i and b from line
    // j. The extra row and column stay 0 for a text that has run out, and filling from the end has
    // the three neighbours ready when an entry needs them.
    std::vector<std::vector<int>> common(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        for (qsizetype j = b.size() - 1; j >= 0; --j) {
            common[size_t(i)][size_t(j)] = a[i] == b[j]
                ? common[size_t(i + 1)][size_t(j + 1)] + 1
                : std::max(common[size_t(i + 1)][size_t(j)], common[size_t(i)][size_t(j + 1)]);
        }
    }
    LineDiff diff;
    qsizetype i = 0;
    qsizetype j = 0;
    // Walks forward along one longest common sequence. On a tie the line of the second text goes
    // first: for "x" against "y" both counts are 0, so y is added before x is removed. The check
    // for i == a.size() must come before the table lookup, which would otherwise read row i + 1
    // past the end.
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j < b.size()
            && (i == a.size() || common[size_t(i)][size_t(j + 1)] >= common[size_t(i + 1)][size_t(j)])) {
            // Trimming happens only here, after the comparison, so a line whose indentation alone
            // changed still counts as removed and added.
            diff.added.push_back(b[j++].trimmed().toStdString());
        } else {
            diff.removed.push_back(a[i++].trimmed().toStdString());
        }
    }
    return diff;
}

} // namespace

TEST(MusicXMLWriteBack, ASavedScoreIsTheDocumentItWasReadFrom)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString saved = directory.filePath(QStringLiteral("saved.xml"));
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("roundtrip.xml"), MusicXMLParser::Params()));
    ASSERT_TRUE(parser.saveFile(saved));
    // Attribute order, comments, the document type and the two slurs that start at one note stay.
    EXPECT_EQ(fileBytes(saved), fixtureBytes("roundtrip.xml"));
}

TEST(MusicXMLWriteBack, EditsReachTheSavedFileAndNothingElseChanges)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString saved = directory.filePath(QStringLiteral("edited.xml"));

    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseFile(fixturePath("roundtrip.xml"), MusicXMLParser::Params()));
    const std::shared_ptr<SequenceTrack> track = parser.partSequence(0);
    const auto notes = notesOf(*track);
    // The edits below index up to notes[4], so a wrong count has to end the test here.
    ASSERT_EQ(notes.size(), 6u);
    notes[0]->addFingering(4, NoteVisual::PlacementAbove);
    notes[2]->addFingering(2, NoteVisual::PlacementBelow);
    // Slur number 0: the next free number, 3.
    ASSERT_TRUE(track->createSlurById(notes[2]->id(), notes[4]->id(), Expression::SlurBelow, 0));
    const auto words = eventsOf(*track, &SequenceTrack::Event::asWordsEvent);
    ASSERT_EQ(words.size(), 1u);
    words[0]->setWords(QStringLiteral("espressivo"));
    track->metaData().setEnableSupportLines(false, true);
    ASSERT_TRUE(parser.saveFile(saved));

    const LineDiff diff = diffLines(fixtureBytes("roundtrip.xml"), fileBytes(saved));
    // Only the text of the words element may change. Its attributes stay, so one old line goes and
    // its replacement appears among the added ones.
    EXPECT_EQ(diff.removed,
        std::vector<std::string>{"<words default-y=\"20\" font-size=\"10\" relative-x=\"-5\">dolce</words>"});
    // These follow the order of the file, not of the edits: support-lines was set last but comes
    // first. The first note gains just a fingering line, while the third and fifth also gain the
    // notations element around theirs.
    const std::vector<std::string> added = {
        "<support-lines enabled=\"no\"/>",
        "<words default-y=\"20\" font-size=\"10\" relative-x=\"-5\">espressivo</words>",
        "<fingering placement=\"above\">4</fingering>",
        "<notations>",
        "<technical>",
        "<fingering placement=\"below\">2</fingering>",
        "</technical>",
        "<slur number=\"3\" orientation=\"under\" type=\"start\"/>",
        "</notations>",
        "<notations>",
        "<slur number=\"3\" type=\"stop\"/>",
        "</notations>",
    };
    EXPECT_EQ(diff.added, added);

    // Read again, the edits are the score's.
    MusicXMLParser again;
    // A fresh parser makes sure the values below come from the saved file and not from the objects
    // edited above.
    ASSERT_TRUE(again.parseFile(saved, MusicXMLParser::Params()));
    const std::shared_ptr<SequenceTrack> reread = again.partSequence(0);
    const auto rereadNotes = notesOf(*reread);
    ASSERT_EQ(rereadNotes.size(), 6u);
    EXPECT_TRUE(rereadNotes[0]->visual().hasFingering(1));
    EXPECT_TRUE(rereadNotes[0]->visual().hasFingering(4));
    ASSERT_EQ(rereadNotes[2]->visual().fingeringCount(), 1);
    EXPECT_EQ(rereadNotes[2]->visual().fingerings[0].finger, 2);
    EXPECT_EQ(rereadNotes[2]->visual().fingerings[0].placement, NoteVisual::PlacementBelow);
    EXPECT_EQ(rereadNotes[2]->expression().slur, Expression::SlurBelow);
    EXPECT_EQ(rereadNotes[2]->visual().slurBeginNumber, 3);
    EXPECT_EQ(rereadNotes[4]->expression().slurEnd, Expression::SlurEnds);
    EXPECT_EQ(rereadNotes[4]->visual().slurEndNumber, 3);
    EXPECT_EQ(eventsOf(*reread, &SequenceTrack::Event::asWordsEvent)[0]->words(), QStringLiteral("espressivo"));
    EXPECT_FALSE(reread->metaData().enableSupportLines());
    // Both slurs that start at the second note are still in the file.
    const QDomElement notations = rereadNotes[1]->domNodes().node(EventDOMNodes::Notations).toElement();
    EXPECT_EQ(notations.elementsByTagName(QStringLiteral("slur")).count(), 2);
}

TEST(MusicXMLWriteBack, SavingNeedsAReadScore)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    MusicXMLParser parser;
    // The directory exists, so what makes this save fail is that no score has been read.
    EXPECT_FALSE(parser.saveFile(directory.filePath(QStringLiteral("nothing.xml"))));
    ASSERT_TRUE(parser.parseFile(fixturePath("roundtrip.xml"), MusicXMLParser::Params()));
    // With a score read, saving still fails because the folders in the path do not exist; saveFile
    // reports that by its result.
    EXPECT_FALSE(parser.saveFile(directory.filePath(QStringLiteral("missing/folder/saved.xml"))));
}

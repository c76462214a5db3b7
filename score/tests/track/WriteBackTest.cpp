/*
 * Checks that edits of notes, words and tracks reach the QDomDocument they belong to, and that
 * objects without recorded nodes change only themselves. Each test starts from a freshly parsed
 * score, ties an event or a track to elements of it, edits through that object or its nodes, and
 * then looks at the document again. QDomElement is a handle to a shared node, so the edited object
 * and the assertions work on one tree and no store step lies between them.
 */
#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/TrackMetaDOMNodes.h>
#include <Scorebase/WordsSequenceEvent.h>

#include <KorvTest/TraceCapture.h>

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace Scorebase;
using Basalt::Trace;
using Toneforge::Expression;

namespace {

// A kept document as the reader leaves it: a bare note, a note with a fingering, a slur end and a trill
// mark, a fingering given as direction words, and two texts.
const char* const keptScore = R"(<score-partwise>
  <part-list><score-part id="P1"><part-name>Violin</part-name></score-part></part-list>
  <part id="P1"><measure number="1">
    <note id="bare"><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration></note>
    <note id="marked"><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration>
      <notations><technical><fingering>1</fingering></technical><slur type="stop" number="1"/>
        <ornaments><trill-mark/></ornaments></notations></note>
    <direction id="finger"><direction-type><words>2</words></direction-type></direction>
    <direction><direction-type><words id="dolce">dolce</words></direction-type></direction>
    <direction><direction-type><words id="empty"/></direction-type></direction>
  </measure></part>
</score-partwise>)";

// GoogleTest builds a new fixture for each test, so the edits of one test never reach the next.
class WriteBack : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no test works on an unparsed
    // document.
    void SetUp() override { ASSERT_TRUE(document.setContent(QByteArray(keptScore))); }

    QDomElement byId(const QString& id) const { return findById(document.documentElement(), id); }
    // Searches depth first, in document order, and compares the plain id attribute, because
    // QDomDocument::elementById() does not know which attributes are ids and finds nothing.
    // Without a match the result is a null element, which is also how a test sees that an element
    // has left the document.
    static QDomElement findById(const QDomElement& element, const QString& id)
    {
        if (element.attribute("id") == id)
            return element;
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const QDomElement found = findById(child, id);
            if (!found.isNull())
                return found;
        }
        return {};
    }
    // Counts descendants at any depth, not only direct children: a technical element inside
    // notations counts for its note.
    static int childCount(const QDomElement& parent, const QString& tag)
    {
        return parent.elementsByTagName(tag).size();
    }

    // The nodes the reader records for the marked note.
    EventDOMNodes markedNodes() const
    {
        const QDomElement note = byId("marked");
        const QDomElement notations = note.firstChildElement("notations");
        const QDomElement technical = notations.firstChildElement("technical");
        EventDOMNodes nodes(note);
        nodes.addNode(EventDOMNodes::Notations, notations);
        nodes.addNode(EventDOMNodes::Technical, technical);
        nodes.addNode(EventDOMNodes::TechnicalFingering, technical.firstChildElement("fingering"));
        // Recorded is the whole direction, not the words element inside it, so removing the
        // fingering is expected to take the direction away too.
        nodes.addNode(EventDOMNodes::DirectionFingering, byId("finger"));
        nodes.setNode(EventDOMNodes::SlurStop, notations.firstChildElement("slur"));
        // Only the trill-mark is recorded, not the ornaments element around it.
        nodes.setNode(
            EventDOMNodes::TrillMark, notations.firstChildElement("ornaments").firstChildElement("trill-mark"));
        return nodes;
    }

    QDomDocument document;
};

} // namespace

// The bare note has no notations, so the first fingering needs both notations and technical
// created, while the second has to reuse them.
TEST_F(WriteBack, FingeringsOfABareNoteGoIntoNewTechnicalMarks)
{
    NoteSequenceEvent note;
    note.domNodes() = EventDOMNodes(byId("bare"));
    note.addFingering(3, NoteVisual::PlacementAbove);
    note.addFingering(4, NoteVisual::PlacementBelow);

    // Taking the last child also checks the position: the new notations must follow the duration.
    const QDomElement notations = byId("bare").lastChildElement();
    ASSERT_EQ(notations.tagName(), "notations");
    const QDomElement technical = notations.firstChildElement("technical");
    ASSERT_FALSE(technical.isNull());
    const QDomNodeList fingerings = technical.elementsByTagName("fingering");
    ASSERT_EQ(fingerings.size(), 2);
    EXPECT_EQ(fingerings.at(0).toElement().text(), "3");
    EXPECT_EQ(fingerings.at(0).toElement().attribute("placement"), "above");
    EXPECT_EQ(fingerings.at(1).toElement().attribute("placement"), "below");
    // Two fingerings but one technical element: the second call found what the first had made.
    EXPECT_EQ(childCount(byId("bare"), "technical"), 1);
    EXPECT_EQ(note.visual().fingeringCount(), 2);
}

TEST_F(WriteBack, RemovedFingeringsLeaveTheDocumentButTheTechnicalMarksStay)
{
    NoteSequenceEvent note;
    // Goes straight to the visual, before any nodes are attached, so the note holds a fingering
    // without writing another one into the document.
    note.visual().addFingering(1, NoteVisual::PlacementAbove, 0);
    note.domNodes() = markedNodes();
    note.removeFingerings();

    EXPECT_EQ(note.visual().fingeringCount(), 0);
    EXPECT_EQ(childCount(byId("marked"), "fingering"), 0);
    EXPECT_EQ(childCount(byId("marked"), "technical"), 1);
    // The fingering given as words was recorded by its direction, so the whole direction must be
    // gone, unlike the technical element, which stays even when empty.
    EXPECT_TRUE(byId("finger").isNull());
}

TEST_F(WriteBack, TrillMarkIsRemovedFromNoteAndDocument)
{
    NoteSequenceEvent note;
    // Set by hand, so that the check of hasTrillMark() below sees a change and not just a default.
    note.expression().trill = Expression::TrillMark;
    note.domNodes() = markedNodes();
    note.removeTrillMark();
    EXPECT_FALSE(note.expression().hasTrillMark());
    EXPECT_EQ(childCount(byId("marked"), "trill-mark"), 0);
    EXPECT_EQ(childCount(byId("marked"), "ornaments"), 1);
}

TEST_F(WriteBack, SlurBeginIsCreatedAndRemovedAgain)
{
    EventDOMNodes nodes(byId("bare"));
    nodes.setSlurBegin(Expression::SlurBelow, 0);
    // This handle is kept across the next call. Reading the new orientation and number through it
    // shows that the second setSlurBegin() alters the same element; a replacement would leave the
    // old values here.
    const QDomElement slur = byId("bare").firstChildElement("notations").firstChildElement("slur");
    ASSERT_FALSE(slur.isNull());
    EXPECT_EQ(slur.attribute("type"), "start");
    EXPECT_EQ(slur.attribute("orientation"), "under");
    // Number 0 stands for no number and writes no attribute, while 2 below is written as "2".
    EXPECT_FALSE(slur.hasAttribute("number"));

    nodes.setSlurBegin(Expression::SlurAbove, 2);
    EXPECT_EQ(childCount(byId("bare"), "slur"), 1);
    EXPECT_EQ(slur.attribute("orientation"), "over");
    EXPECT_EQ(slur.attribute("number"), "2");

    nodes.setSlurBegin(Expression::NoSlur, 0);
    EXPECT_EQ(childCount(byId("bare"), "slur"), 0);
}

TEST_F(WriteBack, SlurEndReadFromTheFileIsRenumbered)
{
    EventDOMNodes nodes = markedNodes();
    nodes.setSlurEnd(Expression::SlurEnds, 3);
    const QDomNodeList slurs = byId("marked").elementsByTagName("slur");
    // The slur came with number 1. Still finding a single slur, now with number 3, shows that the
    // recorded element was changed and no second one added.
    ASSERT_EQ(slurs.size(), 1);
    EXPECT_EQ(slurs.at(0).toElement().attribute("number"), "3");
    EXPECT_EQ(slurs.at(0).toElement().attribute("type"), "stop");
}

TEST_F(WriteBack, SettingTheRecordedNodeAgainKeepsItInTheDocument)
{
    EventDOMNodes nodes = markedNodes();
    const QDomNode slur = nodes.node(EventDOMNodes::SlurStop);
    // Setting a node that is already recorded must not detach it from its parent, as dropping the
    // old entry before storing the new one could do.
    nodes.setNode(EventDOMNodes::SlurStop, slur);
    EXPECT_FALSE(slur.parentNode().isNull());
    // QDomNode compares by identity, so this asks for the very same node, not for one with equal
    // content.
    EXPECT_EQ(nodes.node(EventDOMNodes::SlurStop), slur);
}

TEST_F(WriteBack, CopiesReferToTheSameNodes)
{
    NoteSequenceEvent note;
    note.domNodes() = EventDOMNodes(byId("bare"));
    auto clone = std::static_pointer_cast<NoteSequenceEvent>(note.clone());
    // The clone has a node record of its own, but the handles in it point to the same elements, so
    // the clone's fingering shows up under the original's note.
    ASSERT_NE(clone->domNodesPtr(), note.domNodesPtr());
    clone->addFingering(2, NoteVisual::PlacementNone);
    EXPECT_EQ(childCount(byId("bare"), "fingering"), 1);
    // PlacementNone is expressed by leaving the attribute out.
    EXPECT_FALSE(byId("bare").elementsByTagName("fingering").at(0).toElement().hasAttribute("placement"));

    // Assigning an event without nodes keeps the target's own.
    NoteSequenceEvent plain;
    *clone = plain;
    ASSERT_NE(clone->domNodesPtr(), nullptr);
    EXPECT_EQ(clone->domNodesPtr()->root(), byId("bare"));
}

TEST_F(WriteBack, WordsTextIsWrittenBack)
{
    struct Case
    {
        const char* id;
        const char* text;
    };
    // The empty words element has no text node yet and gets one.
    const Case cases[] = {{"dolce", "espressivo"}, {"empty", "pizz."}};
    for (const Case& c : cases) {
        WordsSequenceEvent words;
        // Here the root is the words element itself, not the direction around it.
        words.domNodes() = EventDOMNodes(byId(c.id));
        words.setWords(c.text);
        EXPECT_EQ(words.words(), c.text);
        EXPECT_EQ(byId(c.id).text(), c.text) << c.id;
    }
}

TEST_F(WriteBack, EventsNotReadFromADocumentChangeOnlyThemselves)
{
    // Comparing the whole serialised document at the end catches a change in any place, not only
    // in the elements a test would think of.
    const QString before = document.toString();
    WordsSequenceEvent words;
    words.setWords("tranquillo");
    EXPECT_EQ(words.domNodesPtr(), nullptr);

    NoteSequenceEvent note;
    note.addFingering(1, NoteVisual::PlacementAbove);
    // domNodes() hands out an object even for a note that was never tied to a document. Its root
    // is null, and each of these setters has to cope with that.
    note.domNodes().setSlurBegin(Expression::SlurAbove, 1);
    note.domNodes().setSlurEnd(Expression::SlurEnds, 1);
    note.domNodes().setPrintObject(false);
    note.removeFingerings();
    EXPECT_TRUE(note.domNodes().root().isNull());
    EXPECT_EQ(document.toString(), before);
}

TEST_F(WriteBack, SupportLinesSwitchInThePartList)
{
    SequenceTrack track;
    track.metaData().domNodes().setRoot(document.elementsByTagName("score-part").at(0));
    const QDomElement part = document.elementsByTagName("score-part").at(0).toElement();

    track.metaData().setEnableSupportLines(false, true);
    // The repeated call is intended: it must find the element made by the first one, so that the
    // count below is 1 and not 2.
    track.metaData().setEnableSupportLines(false, true);
    ASSERT_EQ(part.elementsByTagName("support-lines").size(), 1);
    EXPECT_EQ(part.firstChildElement("support-lines").attribute("enabled"), "no");
    EXPECT_FALSE(track.metaData().enableSupportLines());

    track.metaData().setEnableSupportLines(true, true);
    // Enabled is the state without an element: switching on removes support-lines instead of
    // writing "yes".
    EXPECT_EQ(part.elementsByTagName("support-lines").size(), 0);

    // Switching without the document leaves it alone.
    track.metaData().setEnableSupportLines(false, false);
    EXPECT_EQ(part.elementsByTagName("support-lines").size(), 0);
}

TEST_F(WriteBack, SupportLinesOfATrackNotReadFromADocument)
{
    // Has to exist before the call below, or the warning would go by unrecorded.
    KorvTest::TraceCapture traces;
    SequenceTrack track;
    track.metaData().setEnableSupportLines(false, true);
    // The text is matched literally, so rewording the warning in ensureElement means changing it
    // here too.
    EXPECT_TRUE(traces.contains(Trace::Warning, "TrackMetaDOMNodes::ensureElement # m_root is null"));
    EXPECT_TRUE(track.metaData().domNodes().root().isNull());
}

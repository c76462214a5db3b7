/*
 * Checks loading XML files, recognising HTML whose body has content, and counting words in
 * paragraphs. Files come from a data directory fixed at build time; the other inputs are literals
 * in case tables. The tests for loading and recognising count trace lines as well as looking at
 * results, because a failure is reported by trace and not by exception. Text that parses but does
 * not match must stay silent, while non-empty text that does not parse leaves exactly one error.
 */
#include <KorvCore/XmlUtils.h>

#include <KorvTest/TraceCapture.h>

#include <QDomDocument>

#include <gtest/gtest.h>

using Basalt::Trace;
using KorvCore::XmlUtils;
using KorvTest::TraceCapture;

namespace {

// The macro must expand to a quoted string, as it is joined with the slash at compile time.
QString dataFile(const char* name)
{
    return QStringLiteral(KORV_TEST_DATA_DIR "/") + QLatin1String(name);
}

// ASSERT needs a function returning void, so bad text is recorded as a failure here and the test
// goes on with whatever root there is.
QDomElement parsedRoot(QDomDocument& document, const QString& text)
{
    EXPECT_TRUE(document.setContent(text)) << text.toStdString();
    return document.documentElement();
}

} // namespace

TEST(XmlUtils, LoadsAWellFormedFile)
{
    TraceCapture capture;
    const QDomDocument document = XmlUtils::loadFile(dataFile("wellformed.xml"), QStringLiteral("score"));
    // The name passed to loadFile, here score, need not match the root element; the file's own
    // content stands.
    EXPECT_EQ(document.documentElement().tagName(), QStringLiteral("score-partwise"));
    // A step that finds nothing gives a null element, on which the next call is still allowed, so
    // a missing level shows as empty text in the comparison.
    const QDomElement partName = document.documentElement()
                                     .firstChildElement(QStringLiteral("part-list"))
                                     .firstChildElement(QStringLiteral("score-part"))
                                     .firstChildElement(QStringLiteral("part-name"));
    EXPECT_EQ(partName.text(), QStringLiteral("Violin"));
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(XmlUtils, UnopenableFileGivesAnEmptyNamedDocument)
{
    // A missing file, and a directory, which opens on some systems but never reads as a file.
    for (const QString& path : {dataFile("no-such-file.xml"), QStringLiteral(KORV_TEST_DATA_DIR)}) {
        TraceCapture capture;
        const QDomDocument document = XmlUtils::loadFile(path, QStringLiteral("score"));
        EXPECT_TRUE(document.documentElement().isNull()) << path.toStdString();
        // The doctype that carries the name is not counted among the children, so the list is
        // empty although doctype() answers.
        EXPECT_EQ(document.childNodes().size(), 0) << path.toStdString();
        EXPECT_EQ(document.doctype().name(), QStringLiteral("score")) << path.toStdString();
        // The directory may fail at opening or at reading; either way there must be just one
        // complaint.
        EXPECT_EQ(capture.countAtLeast(Trace::Warning), 1) << capture.dump().constData();
        EXPECT_EQ(capture.count(Trace::Error, "XmlUtils::loadFile # Could not load " + path.toUtf8()), 1)
            << capture.dump().constData();
    }
}

TEST(XmlUtils, UnparseableFileIsTracedWithItsPath)
{
    for (const char* name : {"unclosed.xml", "empty.xml"}) {
        TraceCapture capture;
        const QString path = dataFile(name);
        const QDomDocument document = XmlUtils::loadFile(path, QStringLiteral("score"));
        // The words "content from" tell a parse failure from a file that could not be opened or
        // read.
        EXPECT_EQ(capture.count(Trace::Error, "XmlUtils::loadFile # Could not load content from " + path.toUtf8()), 1)
            << name << "\n"
            << capture.dump().constData();
        EXPECT_EQ(capture.lines().size(), 1) << capture.dump().constData();
    }
}

TEST(XmlUtils, HtmlBodyWithContent)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // True needs a root named html with a body as its direct child, both in lower case, and some
    // text inside that body at whatever depth. Elements without text, such as a lone br, do not
    // count.
    const Case cases[] = {
        {"<html><body>x</body></html>", true},
        {"<html><head><title>t</title></head><body><p>deep <b>bold</b></p></body></html>", true},
        {"<html><body>a&#160;</body></html>", true},
        // The DOM parser keeps a CDATA section whatever it holds...
        {"<html><body><![CDATA[ ]]></body></html>", true},
        // ...but drops other text that is only whitespace (a non-breaking space included), so a body of
        // one space is empty.
        {"<html><body> </body></html>", false},
        {"<html><body>&#160;</body></html>", false},
        {"<html><body>\n\t</body></html>", false},
        {"<html><body></body></html>", false},
        {"<html><body/></html>", false},
        {"<html><body><br/></body></html>", false},
        {"<html><div><body>x</body></div></html>", false},
        {"<root><html><body>x</body></html></root>", false},
        {"<HTML><BODY>x</BODY></HTML>", false},
        {"<html>x</html>", false},
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        EXPECT_EQ(XmlUtils::hasHTMLBodyWithContent(QString::fromUtf8(c.text)), c.expected) << c.text;
        // A plain no is an answer and not an error, so not even a low-level line may appear.
        EXPECT_EQ(capture.lines().size(), 0) << c.text << "\n" << capture.dump().constData();
    }
}

TEST(XmlUtils, EmptyTextIsNoHtmlWithoutTrace)
{
    TraceCapture capture;
    // Empty text would not parse either, but it must be answered without the error that other
    // unparseable text brings.
    EXPECT_FALSE(XmlUtils::hasHTMLBodyWithContent(QString()));
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
}

TEST(XmlUtils, TextThatIsNotXmlIsTracedWithThePosition)
{
    struct Case
    {
        const char* text;
        const char* position;
    };
    const Case cases[] = {
        {"plain words, not markup", "(line 1, column 1)"},
        {"<html>\n<body>x</html>", "(line 2, column "},
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        EXPECT_FALSE(XmlUtils::hasHTMLBodyWithContent(QString::fromUtf8(c.text))) << c.text;
        // Asserted, since first() is taken from this list below.
        ASSERT_EQ(capture.lines().size(), 1) << c.text << "\n" << capture.dump().constData();
        const QByteArray line = capture.lines().first().text;
        EXPECT_EQ(capture.lines().first().level, Trace::Error);
        EXPECT_TRUE(line.startsWith("XmlUtils::hasHTMLBodyWithContent # Could not parse HTML: ")) << line.constData();
        EXPECT_TRUE(line.contains(c.position)) << line.constData();
    }
}

TEST(XmlUtils, HtmlInformationCountsDirectParagraphs)
{
    struct Case
    {
        const char* text;
        int words;
        int paragraphs;
    };
    // The double space in the first text must not add an empty word: 2 + 1 = 3. In the last text
    // the tab and the line feed leave one single word, and "with bold text" adds three, giving 4.
    const Case cases[] = {
        {"<div><p>two  words</p><p>one</p></div>", 3, 2},
        {"<div><span>a b c</span></div>", 0, 0},
        {"<div><section><p>nested deeper</p></section></div>", 0, 0},
        // Other children between paragraphs are passed over, not counted.
        {"<div><p>a</p><span>x y</span><p>b c</p></div>", 3, 2},
        {"<div><p></p></div>", 0, 1},
        // Only the space separates words; text of inline children counts.
        {"<div><p>tab\tand\nbreak</p><p>with <b>bold</b> text</p></div>", 4, 2},
    };
    for (const Case& c : cases) {
        QDomDocument document;
        const XmlUtils::Statictics statistics = XmlUtils::htmlInformation(parsedRoot(document, c.text));
        EXPECT_EQ(statistics.words, c.words) << c.text;
        EXPECT_EQ(statistics.paragraphs, c.paragraphs) << c.text;
    }
    // A null element has no children, so both counts must stay zero and callers need no check of
    // their own.
    const XmlUtils::Statictics none = XmlUtils::htmlInformation(QDomElement());
    EXPECT_EQ(none.words, 0);
    EXPECT_EQ(none.paragraphs, 0);
}

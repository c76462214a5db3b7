/*
 * Renders the tuning displays into pictures and checks pixels at points computed from each
 * widget's size. A test feeds frequencies into a shared pitch history, grabs the widget, and looks
 * for distinctive colors where a needle, arrow, line or peg should or should not be. The fixtures
 * set those colors and a fixed size first, because the expected coordinates hold for that size
 * only. Values that the widgets expose, such as the angle or the note name, are checked beside the
 * pixels.
 */
#include "Pictures.h"

#include <HearkenUI/HeadStockDisplay.h>
#include <HearkenUI/PitchErrorHistoryGraph.h>
#include <HearkenUI/PitchNameDisplay.h>
#include <HearkenUI/PitchOffsetDisplay.h>
#include <HearkenUI/TuningAccuracyChromatic.h>
#include <HearkenUI/TuningAccuracyFixedNotes.h>

#include <Hearken/PitchHistoryMonophonic.h>
#include <KorvTest/TraceCapture.h>
#include <Widgetry/SvgCache.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace HearkenUI;
using HearkenUITest::assetPath;
using HearkenUITest::fixturePath;
using HearkenUITest::grabToPng;
using HearkenUITest::near;

namespace {

// Test colors that differ strongly in at least one channel, so a match within the tolerance cannot
// mean two of them.
const QColor kBackground(0, 0, 0);
const QColor kActive(255, 0, 255);
const QColor kInactive(0, 160, 255);
const QColor kApprove(0, 200, 0);
const QColor kLine(255, 255, 0);

void add(Hearken::PitchHistoryMonophonic& history, float frequency)
{
    // The time goes in before the estimate, the same order that TuningMeter uses.
    history.currentTime = Basalt::TimeStamp::currentTime();
    Hearken::PitchEstimate e;
    e.frequency = frequency;
    // A frequency of 0 stands for silence: it gets no confidence, which makes the estimate
    // unvoiced.
    e.confidence = frequency > 0 ? 0.9f : 0.0f;
    history.addEstimate(e);
}

// A share of the pixels near the colour in a small square around the point.
bool shows(const QImage& image, QPointF at, QColor colour, int radius = 2)
{
    // One matching pixel is enough. The default radius of 2 searches 5 x 5 pixels, which allows
    // for smoothed edges and for the rounding of the point.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (near(QColor(image.pixel(int(at.x()) + dx, int(at.y()) + dy)), colour, 30))
                return true;
    return false;
}

// The test framework builds a new fixture for each test, so every test starts with an empty
// history. Derived fixtures pass these members to their widget, which works because base members
// are built first.
class Displays : public ::testing::Test
{
protected:
    std::shared_ptr<Hearken::PitchHistoryMonophonic> history = std::make_shared<Hearken::PitchHistoryMonophonic>();
    std::shared_ptr<TuningAccuracyChromatic> chromatic = std::make_shared<TuningAccuracyChromatic>();
};

class Gauge : public Displays
{
protected:
    void SetUp() override
    {
        gauge.setProperty("needleColorActive", kActive);
        gauge.setProperty("needleColorInactive", kInactive);
        gauge.setProperty("approveColor", kApprove);
        gauge.setProperty("lineColor", kLine);
        gauge.resize(300, 200);
    }

    // The point along the needle at a share of the radius, for the angle right of vertical.
    QPointF along(float angle, float share) const
    {
        // Box 300 x 200 is the whole widget: pivot at (150, 180), radius 160.
        return QPointF(150 + std::sin(angle) * 160 * share, 180 - std::cos(angle) * 160 * share);
    }

    // Takes the history and the model from the base class; SetUp gives it the size that along()
    // assumes.
    PitchOffsetDisplay gauge{history, chromatic};
};

TEST_F(Gauge, ShowsNoNeedleBeforeAVoicedEstimate)
{
    add(*history, 0.0f);
    const QImage image = grabToPng(gauge, QStringLiteral("gauge-before-sound"));
    // Before the first voiced estimate the angle is a value far outside the real range, not 0,
    // which would read as in tune.
    EXPECT_LT(gauge.needleAngle(), -500.0f);
    EXPECT_FALSE(shows(image, along(0.0f, 0.5f), kActive));
    EXPECT_FALSE(shows(image, along(0.0f, 0.5f), kInactive));
    // The mark for the target is there without a note. At angle 0 and share 0.9 the point is (150,
    // 36).
    EXPECT_TRUE(shows(image, along(0.0f, 0.9f), kApprove));
}

TEST_F(Gauge, ASharpNoteLeansTheNeedleRightAndSilenceKeepsItGreyedWhereItWas)
{
    add(*history, 452.0f);
    QImage image = grabToPng(gauge, QStringLiteral("gauge-sharp"));
    // 452 Hz lies 12 * log2(452 / 440) = 0.466 semitone above A4, for which the needle leans 0.878
    // radians to the right.
    EXPECT_NEAR(gauge.needleAngle(), 0.878f, 2e-3);
    EXPECT_TRUE(shows(image, along(0.878f, 0.7f), kActive));
    // The mirrored point has to stay free, otherwise a needle leaning the wrong way would go
    // unnoticed.
    EXPECT_FALSE(shows(image, along(-0.878f, 0.7f), kActive));

    // Silence after a note: the angle is kept and only the color changes.
    add(*history, 0.0f);
    image = grabToPng(gauge, QStringLiteral("gauge-after-sound"));
    EXPECT_NEAR(gauge.needleAngle(), 0.878f, 2e-3);
    EXPECT_TRUE(shows(image, along(0.878f, 0.7f), kInactive));
    EXPECT_FALSE(shows(image, along(0.878f, 0.7f), kActive));
}

TEST_F(Gauge, TheReferenceMovesTheTarget)
{
    add(*history, 442.0f);
    // Set after the estimate was added, so the display has to judge a note it already has against
    // the new reference. Against 440 Hz the same note would be 0.079 semitone sharp.
    gauge.setA4RefHz(442.0f);
    const QImage image = grabToPng(gauge, QStringLiteral("gauge-in-tune-at-442"));
    EXPECT_NEAR(gauge.needleAngle(), 0.0f, 1e-3);
    EXPECT_TRUE(shows(image, along(0.0f, 0.5f), kActive));
}

class NameDisplay : public Displays
{
protected:
    void SetUp() override
    {
        name.setProperty("approveColor", kApprove);
        name.setProperty("activeColor", kActive);
        name.setProperty("inactiveColor", kInactive);
        name.setStyleSheet(QStringLiteral("background: black;"));
        name.resize(260, 200);
    }

    // Box 1.3 : 1 of 260 x 200 is the whole widget: h = 100, arrows around x = 195, lifted by 20.
    QPointF downArrow() const { return QPointF(195, -20 + 0.4 * 100); }
    // With h = 100 the arrows are expected at y = 20 for down and y = 140 for up.
    QPointF upArrow() const { return QPointF(195, -20 + 1.6 * 100); }

    PitchNameDisplay name{history, chromatic};
};

// A sharp note has to be tuned down and a flat one up, so one arrow lights; close to the target
// both light in the approving color. The cases run on one history, so each also checks that the
// arrows of the case before are gone.
TEST_F(NameDisplay, ArrowsSayWhichWayToTune)
{
    struct Case
    {
        const char* picture;
        float offset;
        bool down;
        bool up;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {"name-in-tune", 0.05f, true, true, kApprove},
        {"name-sharp", 0.3f, true, false, kActive},
        {"name-flat", -0.3f, false, true, kActive},
    };
    for (const Case& c : cases) {
        // Turns the offset in semitones into a frequency: 0.3 gives 440 * 2^(0.3 / 12), about
        // 447.7 Hz.
        add(*history, 440.0f * std::pow(2.0f, c.offset / 12.0f));
        const QImage image = grabToPng(name, QString::fromLatin1(c.picture));
        EXPECT_EQ(name.noteName(), QStringLiteral("A")) << c.picture;
        EXPECT_NEAR(name.offset(), c.offset, 1e-3) << c.picture;
        // The colour of the case is part of the check: an arrow in another color counts as not
        // shown.
        EXPECT_EQ(shows(image, downArrow(), c.colour), c.down) << c.picture;
        EXPECT_EQ(shows(image, upArrow(), c.colour), c.up) << c.picture;
    }
}

TEST_F(NameDisplay, StaysEmptyUntilVoicedAndKeepsTheNameInTheInactiveColour)
{
    add(*history, 0.0f);
    QImage image = grabToPng(name, QStringLiteral("name-before-sound"));
    EXPECT_TRUE(name.noteName().isEmpty());
    EXPECT_FALSE(shows(image, upArrow(), kInactive));

    // 415.3 Hz is G#, the key below A; 0.3 semitone above it the name is still G# and only the
    // down arrow applies.
    add(*history, 415.3f * std::pow(2.0f, 0.3f / 12.0f));
    grabToPng(name, QStringLiteral("name-g-sharp"));
    EXPECT_EQ(name.noteName(), QStringLiteral("G#"));
    add(*history, 0.0f);
    image = grabToPng(name, QStringLiteral("name-after-sound"));
    EXPECT_EQ(name.noteName(), QStringLiteral("G#"));
    // After silence the name and the arrow of the last note remain, in the inactive color. The up
    // arrow still must not appear.
    EXPECT_TRUE(shows(image, downArrow(), kInactive));
    EXPECT_FALSE(shows(image, upArrow(), kInactive));
}

class ErrorGraph : public Displays
{
protected:
    void SetUp() override
    {
        QPalette colours = graph.palette();
        colours.setColor(QPalette::WindowText, kActive);
        graph.setPalette(colours);
        // Dim colors for the band and the lines, far from the magenta of the curve, so
        // foregroundPixels does not count them.
        graph.setProperty("approveColor", QColor(0, 60, 0));
        graph.setProperty("lineColor", QColor(60, 60, 60));
        graph.setStyleSheet(QStringLiteral("background: black;"));
        graph.resize(480, 100);
    }

    int foregroundPixels(const QImage& image, QRect area) const
    {
        int count = 0;
        // Both bounds are inclusive, since bottom() and right() of a QRect name the last pixel
        // inside it.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += near(QColor(image.pixel(x, y)), kActive, 60) ? 1 : 0;
        return count;
    }

    PitchErrorHistoryGraph graph{history, chromatic};
};

TEST_F(ErrorGraph, StepsFollowTheWidth)
{
    // The expected steps fit the width divided by 240 but at least 2: 500 gives 2.0833 and 960
    // gives 4, while 100 would give 0.42 and is raised to 2.
    EXPECT_FLOAT_EQ(PitchErrorHistoryGraph::stepForWidth(480), 2.0f);
    EXPECT_NEAR(PitchErrorHistoryGraph::stepForWidth(500), 2.0833f, 1e-4);
    EXPECT_FLOAT_EQ(PitchErrorHistoryGraph::stepForWidth(100), 2.0f);
    EXPECT_FLOAT_EQ(PitchErrorHistoryGraph::stepForWidth(960), 4.0f);
}

TEST_F(ErrorGraph, AnEmptyHistoryPaintsNothing)
{
    const QImage image = grabToPng(graph, QStringLiteral("error-graph-empty"));
    EXPECT_EQ(foregroundPixels(image, image.rect()), 0);
    // The middle of the graph, where the approving color would be; without any history even that
    // is left out.
    EXPECT_FALSE(near(QColor(image.pixel(240, 50)), QColor(0, 60, 0), 10));
}

TEST_F(ErrorGraph, AJumpOfMoreThanAQuarterSemitoneSplitsTheLine)
{
    // Older: in tune; newer: 0.466 semitone sharp, drawn near the top.
    for (int i = 0; i < 12; ++i)
        add(*history, 440.0f);
    // From 0 to 0.466 semitone is more than the quarter that a line may jump, so a second line
    // starts here. Its 12 points span 11 steps of 2 pixels, from 470 down to 448.
    for (int i = 0; i < 12; ++i)
        add(*history, 452.0f);
    const QImage image = grabToPng(graph, QStringLiteral("error-graph-jump"));
    // Newest at x = 470 (two dots of radius 5 from the edge), one point every 2 pixels: the sharp
    // line ends at 448, the in-tune one starts a step further, at 444.
    EXPECT_GT(foregroundPixels(image, QRect(452, 2, 10, 6)), 0);
    // The older line runs from 444 down to 422 at middle height, y = 50, and this area lies within
    // it.
    EXPECT_GT(foregroundPixels(image, QRect(425, 48, 15, 4)), 0);
    // Columns 445 to 447 are the gap between the two lines; a stroke joining them would have to
    // cross here on its way from the middle to the top.
    EXPECT_EQ(foregroundPixels(image, QRect(445, 20, 3, 16)), 0) << "no line joins the two";
}

TEST_F(ErrorGraph, ALineOfTenPointsIsNamedAndOfNineNot)
{
    for (int points : {9, 10}) {
        // The same graph serves both rounds, so the points of the first have to go before the
        // second.
        history->clear();
        // Silence before and after the notes bounds the line, so its length is exactly the number
        // of points.
        add(*history, 0.0f);
        for (int i = 0; i < points; ++i)
            add(*history, 440.0f);
        add(*history, 0.0f);
        const QImage image = grabToPng(graph, QStringLiteral("error-graph-line-of-%1").arg(points));
        // The line runs left from x = 470 at the middle; its name goes below its oldest point.
        const int oldest = 470 - 2 * (points - 1);
        // Ten points put the oldest at 470 - 18 = 452, nine at 454. The area starts at y = 54,
        // below the line at 50, so what is counted is the name and not the line.
        const int named = foregroundPixels(image, QRect(oldest - 10, 54, 20, 20));
        if (points == 10) {
            EXPECT_GT(named, 5);
        } else {
            EXPECT_EQ(named, 0);
        }
    }
}

class HeadStock : public Displays
{
protected:
    // The text color is a light grey here, which is what an untouched peg is expected to show.
    static void colour(HeadStockDisplay& display)
    {
        display.setProperty("approveColor", kApprove);
        display.setProperty("tryColor", kInactive);
        display.setProperty("bgColor", kBackground);
        QPalette colours = display.palette();
        colours.setColor(QPalette::WindowText, QColor(200, 200, 200));
        display.setPalette(colours);
    }

    // In a 300 x 300 display the square pictures lie at (15, 15) and are 270 wide; peg i is a dot at
    // 20 + 20 (i - 1), 50 of 100.
    static QPointF pegCentre(int i) { return QPointF(15 + 2.7 * (20 + 20 * (i - 1)), 15 + 2.7 * 50); }

    // Four keys for four pegs: the position of a key in this list selects the peg, so 40 belongs
    // to peg 1 and 55 to peg 4.
    std::shared_ptr<TuningAccuracyFixedNotes> strings = std::make_shared<TuningAccuracyFixedNotes>(40, 45, 50, 55);
};

TEST_F(HeadStock, ATunedPegStaysApprovedWhileAnotherIsTunedUntilAResize)
{
    // Created before the display, so messages from its construction are caught as well.
    KorvTest::TraceCapture traces;
    HeadStockDisplay display(history, strings, fixturePath("pegs"), 4);
    colour(display);
    display.resize(300, 300);
    QApplication::processEvents();
    const float a4 = 440.0f;
    // Keys count semitones, with A4 as 69. Fractions are allowed, so 40.05 is a note slightly
    // above key 40.
    auto keyHz = [&](float key) { return a4 * std::pow(2.0f, (key - 69.0f) / 12.0f); };

    add(*history, keyHz(40.05f));
    QImage image = grabToPng(display, QStringLiteral("head-stock-first-tuned"));
    // An offset of 0.05 is close enough to approve. Peg 1 is expected at (69, 150) and peg 2 at
    // (123, 150).
    EXPECT_TRUE(shows(image, pegCentre(1), kApprove));
    EXPECT_TRUE(shows(image, pegCentre(2), QColor(200, 200, 200)));

    // 0.4 above key 45, so peg 2 is the current one but not yet in tune.
    add(*history, keyHz(45.4f));
    image = grabToPng(display, QStringLiteral("head-stock-second-trying"));
    EXPECT_TRUE(shows(image, pegCentre(1), kApprove)) << "a tuned peg stays tuned";
    EXPECT_TRUE(shows(image, pegCentre(2), kInactive));
    // The ring around the current peg, 0.7 of its width (16 of 100) out from its centre.
    EXPECT_TRUE(shows(image, pegCentre(2) + QPointF(0, -0.7 * 16 * 2.7), kInactive, 3));

    // Key 50's peg picture is missing: the key lights nothing and nothing fails.
    add(*history, keyHz(50.0f));
    image = grabToPng(display, QStringLiteral("head-stock-missing-peg"));
    // Key 50 is third in the list. The missing picture is reported exactly once, although the
    // display has been drawn several times by now.
    EXPECT_EQ(traces.count(Basalt::Trace::Error, "pegs-peg-3.svg"), 1);

    display.resize(301, 301);
    QApplication::processEvents();
    // Silence, so that no note can light a peg again and the picture shows just what the resize
    // left.
    add(*history, 0.0f);
    image = grabToPng(display, QStringLiteral("head-stock-after-resize"));
    EXPECT_TRUE(shows(image, pegCentre(1), QColor(200, 200, 200))) << "a resize forgets the tuned pegs";
}

TEST_F(HeadStock, AModelWithMoreKeysThanPegsAndNoModelAtAllDoNotFail)
{
    auto six = std::make_shared<TuningAccuracyFixedNotes>(std::vector<int>{40, 45, 50, 55, 59, 64});
    HeadStockDisplay display(history, six, fixturePath("pegs"), 4);
    colour(display);
    display.resize(300, 300);
    // 330 Hz is about key 64.02, nearest to the last of the six keys. Its index 5 has no peg among
    // the four, so the model knows the key while no peg lights.
    add(*history, 330.0f);
    QImage image = grabToPng(display, QStringLiteral("head-stock-sixth-string"));
    EXPECT_EQ(six->key(), 64);
    EXPECT_TRUE(shows(image, pegCentre(1), QColor(200, 200, 200)));

    // Null is what TuningMeter hands over when its model has no fixed notes.
    HeadStockDisplay bare(history, nullptr, fixturePath("pegs"), 4);
    colour(bare);
    bare.resize(300, 300);
    // This is key 40, which would light peg 1 if there were a model. Without one, neither the peg
    // nor the ring around it may show.
    add(*history, 82.4f);
    image = grabToPng(bare, QStringLiteral("head-stock-without-model"));
    EXPECT_TRUE(shows(image, pegCentre(1), QColor(200, 200, 200)));
    EXPECT_FALSE(shows(image, pegCentre(1) + QPointF(0, -0.7 * 16 * 2.7), kInactive, 3));
}

TEST_F(HeadStock, TheUkuleleLooksTheParts)
{
    // The keys are not in ascending order: 67 comes first, so the position in the list decides
    // about the peg, not the pitch.
    auto ukulele = std::make_shared<TuningAccuracyFixedNotes>(67, 60, 64, 69);
    HeadStockDisplay display(history, ukulele, assetPath("headstocks/ukulele"), 4);
    display.setProperty("bgColor", QColor(22, 24, 28));
    QPalette colours = display.palette();
    colours.setColor(QPalette::WindowText, QColor(210, 210, 214));
    display.setPalette(colours);
    display.resize(360, 420);
    add(*history, 392.0f);
    grabToPng(display, QStringLiteral("head-stock-ukulele-g"));
    // About key 60.22, so the second entry, 60, is the nearest and the note is 0.22 semitone
    // sharp.
    add(*history, 265.0f);
    const QImage image = grabToPng(display, QStringLiteral("head-stock-ukulele-c-sharp"));
    // Only checks that there is a picture; how the parts look has to be judged by eye.
    EXPECT_FALSE(image.isNull());
}

} // namespace

/*
 * Drives the envelope editor with synthetic mouse events, then checks the definition behind it and
 * the pixels it paints. The fixture puts an envelope with known durations into an editor and gives
 * the graph a fixed size; at the initial scale one pixel is one millisecond, so x positions in the
 * tests read as times. Editor and test share one definition, which is how an edit is read back.
 * Point drags follow a hover that sets the highlight, and the test stops if another point is
 * highlighted.
 */
#include "EditorEvents.h"
#include <ToneforgeUITest/EditorTestSupport.h>

#include <TimbrekitUI/ADSRDynamicsUI.h>
#include <TimbrekitUI/ADSRGraph.h>

#include <Timbrekit/HarmonicOvertones.h>

#include <gtest/gtest.h>

#include <cmath>

using Timbrekit::ADSRDynamics;
using TimbrekitUI::ADSRDynamicsUI;
using TimbrekitUI::ADSRGraph;

namespace {

// Points at 100, 200, 300 ms (and more when asked), levels 0.8, 0.5, 0.5, ... and 0 at the end.
std::shared_ptr<ADSRDynamics::Definition> envelope(int points = 3)
{
    auto definition = std::make_shared<ADSRDynamics::Definition>();
    definition->createADSR(100, 0.8f, 100, 0.5f, 100, 0.5f, 100);
    // Erasing the second to last point keeps the closing one at level 0. Points hold durations, so
    // the end moves earlier: for three points the one at 300 ms goes and the last moves from 400
    // to 300 ms. The count asked for must be at least 1, because the index is unsigned.
    while (int(definition->points().size()) > points)
        definition->erasePoint(definition->points().size() - 2);
    return definition;
}

std::vector<float> timesOf(const ADSRDynamics::Definition& definition)
{
    std::vector<float> times;
    for (size_t i = 0; i < definition.points().size(); ++i)
        times.push_back(definition.pointTimeMS(i));
    return times;
}

// A graph 400 x 220 (plot 200 high) for the envelope.
struct Graph
{
    explicit Graph(std::shared_ptr<ADSRDynamics::Definition> envelope)
        : definition(std::move(envelope))
    {
        EXPECT_TRUE(ui.setLayerDefinition(definition));
        ui.resize(420, 240);
        ui.show();
        // Handles the pending show and layout events first, so that a late layout pass does not
        // undo the graph's size set below.
        QApplication::processEvents();
        graph = ui.graph();
        graph->resize(400, 220);
    }

    std::shared_ptr<ADSRDynamics::Definition> definition;
    ADSRDynamicsUI ui;
    ADSRGraph* graph = nullptr;
};

} // namespace

TEST(ADSRDynamicsUI, TakesOnlyAnEnvelopeAndDoesNotShowItself)
{
    ADSRDynamicsUI ui;
    EXPECT_FALSE(ui.isVisible());
    // Qt sets this attribute on an explicit show or hide. Checking it catches a constructor that
    // hides the widget, which isVisible() alone would not.
    EXPECT_FALSE(ui.testAttribute(Qt::WA_WState_ExplicitShowHide));
    EXPECT_EQ(ui.minimumSize(), QSize(200, 200));
    EXPECT_EQ(ui.heightForWidth(300), 150);
    EXPECT_FALSE(ui.setLayerDefinition(std::make_shared<Timbrekit::HarmonicOvertones::Definition>()));
    EXPECT_FALSE(ui.graph());
    EXPECT_TRUE(ui.setLayerDefinition(envelope()));
    QPointer<ADSRGraph> first = ui.graph();
    ASSERT_TRUE(first);
    EXPECT_TRUE(ui.setLayerDefinition(envelope()));
    // The test runs no events in between, so the old graph has to be deleted at once and not
    // through deleteLater.
    EXPECT_FALSE(first);
    ASSERT_TRUE(ui.graph());
    EXPECT_EQ(ui.graph()->pixelsPerMillisecond(), 1.0f);
    EXPECT_EQ(ui.graph()->viewStart(), 0.0f);
    EXPECT_EQ(ui.graph()->highlightedPoint(), -1);
    EXPECT_FALSE(ui.isVisible());
}

TEST(ADSRGraph, TickSpacingIsTheFirstStepSixtyPixelsWide)
{
    // The steps are 1, 2 or 5 times a power of ten, in milliseconds. At 0.5 pixels per ms a step
    // of 100 is 50 pixels, too narrow, so 200 is taken. At 0.6 a step of 100 just reaches 60. The
    // last case shows the upper limit: 100000000 ms is used although it is a tenth of a pixel
    // wide.
    const std::pair<float, float> cases[] = {
        {1.0f, 100.0f}, {0.5f, 200.0f}, {40.0f, 2.0f}, {60.0f, 1.0f}, {1000.0f, 1.0f}, {20.0f, 5.0f},
        {0.6f, 100.0f}, {0.59f, 200.0f}, {0.01f, 10000.0f}, {0.00001f, 10000000.0f}, {1e-9f, 100000000.0f},
    };
    for (const auto& [pixels, spacing] : cases)
        EXPECT_EQ(ADSRGraph::tickSpacing(pixels), spacing) << pixels;
}

TEST(ADSRGraph, PaintsTheEnvelopeAndLabelsTheTicks)
{
    auto definition = envelope(4);
    Graph g(definition);
    const QImage image = EditorTest::grabToPng(*g.graph, "adsr-graph");
    EditorTest::grabToPng(g.ui, "adsr-editor");
    EXPECT_EQ(g.graph->activeHeight(), 200);
    // The point at 100 ms, level 0.8 lies at (100, 40); the line to it starts at (0, 200).
    // Antialiased: the curve's pixels are green, if not all exactly (0, 200, 0).
    auto green = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.green() > 150 && c.red() < 120 && c.blue() < 120;
    };
    // Level 0.8 on a 200 pixel plot gives y = 200 - 160 = 40. Looking three pixels higher checks
    // that the point is drawn with some extent.
    EXPECT_TRUE(green(100, 40 - 3));
    EXPECT_TRUE(green(50, 120));
    EXPECT_TRUE(green(250, 100)); // sustain at 0.5 between 200 and 300 ms
    EXPECT_FALSE(green(100, 60));
    // The axis runs along the bottom of the plot; a tick label sits under 100 and none under 50.
    EXPECT_EQ(image.pixelColor(150, 200), QColor(50, 50, 50));
    // Searches the label strip below the axis for any dark pixel. It starts at y 202 because the
    // axis colour at y 200 would itself count as dark.
    auto darkIn = [&](int x0, int x1) {
        for (int y = 202; y < 220; ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(darkIn(88, 112));
    EXPECT_FALSE(darkIn(40, 60));
    EXPECT_EQ(image.pixelColor(380, 20), QColor(255, 255, 255));
}

TEST(ADSRGraph, EmptyEnvelopeShowsOnlyWhiteAndOffersNoRemove)
{
    Graph g(std::make_shared<ADSRDynamics::Definition>());
    const QImage image = g.graph->grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 200), QPoint(399, 219)})
        EXPECT_EQ(image.pixelColor(p), QColor(255, 255, 255));
    // This is where a curve would start. With no points there is nothing to highlight, so the menu
    // has no remove entry.
    EditorTest::hover(g.graph, {0, 200});
    EXPECT_EQ(EditorTest::contextMenu(g.graph, {0, 200}), QStringList{"Add control point"});
}

TEST(ADSRGraph, PickRuleTakesTheFirstPointUnlessALaterOneIsCloserByAWholePixel)
{
    // Two points 5 ms apart near the start: (10, 0.5) and (15, 0.5), at x 10 and 15, y 100.
    auto definition = std::make_shared<ADSRDynamics::Definition>();
    // Durations add up, so the other two points lie at 1015 and 1115 ms, far outside the 400 pixel
    // view and out of reach of the positions below.
    definition->createADSR(10, 0.5f, 5, 0.5f, 1000, 0.5f, 100);
    Graph g(definition);
    struct Case
    {
        QPointF position;
        int highlighted;
    };
    const Case cases[] = {
        {{12, 100}, 0}, // 2 and 3 pixels
        {{13, 100}, 1}, // 3 and 2
        {{12.4, 100}, 0}, // positions are taken in whole pixels
        {{10, 109}, 0}, // 9 pixels
        {{10, 110}, -1}, // 10 pixels is too far; the later one is 15 away
        {{15, 104}, 1},
        {{500, 100}, -1},
    };
    // One graph serves all cases in turn, so the cases expecting -1 after a hit also show that
    // moving away clears the highlight.
    for (const Case& c : cases) {
        EditorTest::hover(g.graph, c.position);
        EXPECT_EQ(g.graph->highlightedPoint(), c.highlighted) << c.position.x() << "," << c.position.y();
    }
}

TEST(ADSRGraph, DraggedPointStaysAfterItsPredecessorAndTakesTheLaterOnesAlong)
{
    struct Case
    {
        int point;
        QPointF to;
        std::vector<float> times;
        float level;
    };
    // Later points keep their durations: moving point 1 from 200 to 250 ms shifts the next two by
    // 50 as well. The level is 1 - y / 200, so y 60 gives 0.7.
    const Case cases[] = {
        {1, {250, 60}, {100, 250, 350, 450}, 0.7f},
        {1, {20, 60}, {100, 101, 201, 301}, 0.7f}, // left of its predecessor: 1 ms after it
        {0, {-30, 0}, {1, 101, 201, 301}, 1.0f}, // the first never before 1 ms
        {0, {50, 250}, {50, 150, 250, 350}, 0.0f}, // below the plot: level 0
        {3, {380, 20}, {100, 200, 300, 380}, 0.0f}, // the last point keeps level 0
    };
    for (const Case& c : cases) {
        // A fresh graph for each case, since a drag changes the definition.
        Graph g(envelope(4));
        const QPointF at = g.graph->mapFromGraph(g.definition->pointTimeMS(size_t(c.point)), g.definition->point(size_t(c.point)).level);
        EditorTest::hover(g.graph, at);
        ASSERT_EQ(g.graph->highlightedPoint(), c.point);
        EditorTest::drag(g.graph, at, c.to);
        EXPECT_EQ(timesOf(*g.definition), c.times) << c.point << " to " << c.to.x();
        EXPECT_NEAR(g.definition->point(size_t(c.point)).level, c.level, 1e-6f);
        EXPECT_EQ(g.graph->viewStart(), 0.0f);
    }
}

TEST(ADSRGraph, DragInEmptySpacePansButNeverBeforeTheStart)
{
    Graph g(envelope(4));
    EditorTest::hover(g.graph, {350, 20});
    ASSERT_EQ(g.graph->highlightedPoint(), -1);
    // Dragging 150 pixels to the left moves the view start 150 ms later. The third drag would take
    // it from 100 to -190 ms, and it stops at 0.
    EditorTest::drag(g.graph, {350, 20}, {200, 20});
    EXPECT_EQ(g.graph->viewStart(), 150.0f);
    EditorTest::drag(g.graph, {200, 20}, {250, 20});
    EXPECT_EQ(g.graph->viewStart(), 100.0f);
    EditorTest::drag(g.graph, {100, 20}, {390, 20});
    EXPECT_EQ(g.graph->viewStart(), 0.0f);
    EXPECT_EQ(timesOf(*g.definition), (std::vector<float>{100, 200, 300, 400}));
}

TEST(ADSRGraph, ZoomsToASelectionOrOutAboutTheCentreWithinItsLimits)
{
    Graph g(envelope(4));
    // A span under 10 pixels zooms nothing, and the grey selection goes.
    EditorTest::mouse(g.graph, QEvent::MouseButtonPress, {100, 20}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    EditorTest::mouse(g.graph, QEvent::MouseMove, {109, 20}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(g.graph->isSelecting());
    EXPECT_EQ(g.graph->grab().toImage().pixelColor(104, 10), QColor(200, 200, 200));
    EditorTest::mouse(g.graph, QEvent::MouseButtonRelease, {109, 20}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_FALSE(g.graph->isSelecting());
    EXPECT_EQ(g.graph->pixelsPerMillisecond(), 1.0f);
    EXPECT_EQ(g.graph->grab().toImage().pixelColor(104, 10), QColor(255, 255, 255));

    // 100 pixels from x 150 fill the width: 4 pixels per ms from 150 ms on.
    EditorTest::drag(g.graph, {250, 20}, {150, 20}, Qt::ShiftModifier);
    // The selection runs from right to left, so the direction does not matter: the scale becomes
    // 400 / 100 = 4 and the start is the left edge.
    EXPECT_EQ(g.graph->pixelsPerMillisecond(), 4.0f);
    EXPECT_EQ(g.graph->viewStart(), 150.0f);

    // Control-click: the time at the centre (200 px = 200 ms) stays there.
    EditorTest::drag(g.graph, {10, 20}, {10, 20}, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(g.graph->pixelsPerMillisecond(), 4.0f / 1.3f);
    // Before the click the centre is 150 + 200 / 4 = 200 ms. Afterwards 200 pixels span 65 ms, so
    // the start has to move to 135 ms.
    EXPECT_NEAR(200.0f / g.graph->pixelsPerMillisecond() + g.graph->viewStart(), 200.0f, 1e-3f);
    for (int i = 0; i < 60; ++i)
        EditorTest::drag(g.graph, {10, 20}, {10, 20}, Qt::ControlModifier);
    EXPECT_EQ(g.graph->pixelsPerMillisecond(), ADSRGraph::minPixelsPerMillisecond);
    // When half the width spans more than the centre time, keeping the centre would need a
    // negative start, so the start is held at 0.
    EXPECT_EQ(g.graph->viewStart(), 0.0f);

    for (int i = 0; i < 5; ++i)
        EditorTest::drag(g.graph, {0, 20}, {10, 20}, Qt::ShiftModifier);
    EXPECT_EQ(g.graph->pixelsPerMillisecond(), ADSRGraph::maxPixelsPerMillisecond);
}

TEST(ADSRGraph, PanningMovesOfAThousandthOfAMillisecondAreIgnored)
{
    Graph g(envelope(4));
    // Each ten pixel selection fills 400 pixels and multiplies the scale by 40: from 1 to 40, then
    // 1600, which is held at 1000. One pixel is then 0.001 ms.
    for (int i = 0; i < 3; ++i)
        EditorTest::drag(g.graph, {0, 20}, {10, 20}, Qt::ShiftModifier);
    ASSERT_EQ(g.graph->pixelsPerMillisecond(), 1000.0f);
    EditorTest::hover(g.graph, {300, 20});
    ASSERT_EQ(g.graph->highlightedPoint(), -1);
    const float start = g.graph->viewStart();
    EditorTest::drag(g.graph, {300, 20}, {299, 20});
    EXPECT_EQ(g.graph->viewStart(), start);
    EditorTest::drag(g.graph, {300, 20}, {298, 20});
    EXPECT_NEAR(g.graph->viewStart(), start + 0.002f, 1e-4f);
}

TEST(ADSRGraph, ContextMenuAddsAndRemovesPoints)
{
    {
        Graph g(envelope(3));
        EditorTest::hover(g.graph, g.graph->mapFromGraph(100, 0.8f));
        ASSERT_EQ(g.graph->highlightedPoint(), 0);
        // Point 0 is still highlighted from the hover, yet no remove entry appears: the position
        // of the right click decides.
        EXPECT_EQ(EditorTest::contextMenu(g.graph, {150, 50}, "Add control point"), QStringList{"Add control point"});
        // The envelope's insertion keeps the later points' durations.
        EXPECT_EQ(timesOf(*g.definition), (std::vector<float>{100, 150, 250, 350}));
        EXPECT_NEAR(g.definition->point(1).level, 0.75f, 1e-6f);
    }
    Graph g(envelope(4));
    EditorTest::hover(g.graph, g.graph->mapFromGraph(200, 0.5f));
    ASSERT_EQ(g.graph->highlightedPoint(), 1);
    EXPECT_EQ(EditorTest::contextMenu(g.graph, g.graph->mapFromGraph(200, 0.5f), "Remove control point"),
        (QStringList{"Remove control point", "Add control point"}));
    // The erased point takes its 100 ms with it, so the points at 300 and 400 ms move to 200 and
    // 300.
    EXPECT_EQ(timesOf(*g.definition), (std::vector<float>{100, 200, 300}));
    EXPECT_EQ(g.graph->highlightedPoint(), -1);
    // After the end of the envelope nothing is added.
    EditorTest::contextMenu(g.graph, {390, 50}, "Add control point");
    EXPECT_EQ(g.definition->points().size(), 3u);
}

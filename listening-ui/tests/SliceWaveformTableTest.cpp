/*
 * Checks three views of analysed audio by feeding them small synthetic histories and probing the
 * pixels or table cells that result. The slice widget plots one bin over time, the waveform view
 * draws sample columns or selected windows, and the table lists the debug rows of a chosen sample.
 * Positions in the pictures follow from a graph that starts at x = 90 and a default of 500 pixels
 * per second, so one history sample is five pixels wide. Some pictures are also saved for a person
 * to look at.
 */
#include "Pictures.h"
#include "SpectrumFixtures.h"

#include <HearkenUI/PitchDebugInfoTable.h>
#include <HearkenUI/SpectrogramSliceWidget.h>
#include <HearkenUI/SpectrumLooks.h>
#include <HearkenUI/Waveform2D.h>

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace HearkenUI;
using namespace HearkenUITest;

namespace {

// Bin 5 of every sample holds the value; 100 samples per second.
std::shared_ptr<Signalry::FFTHistory> binHistory(const std::vector<float>& values)
{
    // Six magnitudes are the fewest that reach index 5. The other bins stay at zero, so a curve
    // drawn from the wrong bin would show as silence.
    auto history = emptyHistory();
    for (const float v : values) {
        std::vector<float> magnitudes(6, 0.0f);
        magnitudes[5] = v;
        appendSample(*history, magnitudes);
    }
    return history;
}

// Member order matters: the view is built from looks and history, so both must be declared before
// it. On destruction the view goes first.
struct Slice
{
    explicit Slice(std::shared_ptr<Signalry::FFTHistory> h)
        : history(std::move(h))
        , looks(std::make_shared<SpectrumLooks>())
        , view(looks, history)
    {
        view.resize(600, 300);
    }
    std::shared_ptr<Signalry::FFTHistory> history;
    std::shared_ptr<SpectrumLooks> looks;
    SpectrogramSliceWidget view;
};

TEST(SpectrogramSliceWidget, TwentyDecibelsDownIsAHundredPixels)
{
    // 0.001 against 0.01 is a ratio of ten, or 20 dB. The loudest value sits on the top edge, so a
    // dip to row 99 or 100 means five pixels per decibel.
    std::vector<float> values(200, 0.01f);
    values[10] = 0.001f;
    Slice s(binHistory(values));
    s.view.setBin(5);
    const QImage picture = grabToPng(s.view, "slice-dip");
    const int x = 90 + 10 * 5; // sample 10 at 500 pixels per second
    EXPECT_TRUE(nearAround(picture, x, 99, Qt::white, 60));
    // Below the bottom of the dip the background must show, which proves that the curve turns back
    // there and does not fall further.
    EXPECT_TRUE(near(picture.pixelColor(x, 115), Qt::black, 20));
    EXPECT_TRUE(nearAround(picture, x - 20, 0, Qt::white, 130)); // the loudest along the top edge
}

TEST(SpectrogramSliceWidget, SilenceLiesOnTheFloorAndBadBinsStayBlack)
{
    Slice s(binHistory(std::vector<float>(200, 0.0f)));
    s.view.setBin(5);
    const QImage floor = grabToPng(s.view, "slice-silence");
    // Zero magnitude has no finite logarithm, so the curve rests on a floor line at row int(300 -
    // 21.6) = 278.
    EXPECT_TRUE(nearAround(floor, 300, int(300 - 1.2f * 18), Qt::white, 60));
    EXPECT_TRUE(near(floor.pixelColor(300, 150), Qt::black, 5));

    // Bins outside the range draw no curve, not even the floor line's fill, so these probes demand
    // exact black.
    for (const int bin : {-1, 257, 10000}) {
        s.view.setBin(bin);
        const QImage black = s.view.grab().toImage();
        for (const QPoint p : {QPoint(300, 150), QPoint(300, 290), QPoint(95, 290)})
            EXPECT_EQ(black.pixelColor(p), QColor(Qt::black)) << bin;
    }
    // A left edge past the history's end draws no curve.
    s.view.setBin(5);
    // The history holds 200 samples, or 2 s, so 50 s lies well past its end. Bin 5 is valid again,
    // which leaves the left edge as the sole reason for the missing curve.
    s.view.setLeftEdgeSeconds(50.0f);
    const QImage past = s.view.grab().toImage();
    EXPECT_TRUE(near(past.pixelColor(300, int(300 - 1.2f * 18)), Qt::black, 5));
}

TEST(SpectrogramSliceWidget, VisualizeSliceSetsTheAxis)
{
    Slice s(binHistory(std::vector<float>(500, 0.5f)));
    // The full widget width spans the range: 600 pixels over 4 - 2 = 2 s gives 300 pixels per
    // second.
    s.view.visualizeSlice(2.0f, 4.0f, 10);
    EXPECT_FLOAT_EQ(s.view.pixelsPerSecond(), 300.0f);
    EXPECT_FLOAT_EQ(s.view.leftEdgeSeconds(), 2.0f);
    EXPECT_EQ(s.view.bin(), 10);
    // An empty range and a reversed one are refused as a whole. The bin keeps its value of 10 too,
    // although 12 was passed along with them.
    s.view.visualizeSlice(3.0f, 3.0f, 12);
    s.view.visualizeSlice(3.0f, 1.0f, 12);
    EXPECT_FLOAT_EQ(s.view.pixelsPerSecond(), 300.0f);
    EXPECT_EQ(s.view.bin(), 10);
}

// Has no expectations of its own; it saves a picture in which the sweep should pass through the
// 2000 Hz bin as a single hump.
TEST(SpectrogramSliceWidget, ChirpSlice)
{
    Slice s(analysed(chirp(200.0f, 4000.0f, 1.5f)));
    s.view.resize(900, 200);
    s.view.setBin(int(s.history->frequencyToBin(2000.0f)));
    s.view.setPixelsPerSecond(450.0f);
    grabToPng(s.view, "slice-chirp");
}

// Sends just the press, with no release, so the widgets must react to the press itself. sendEvent
// delivers synchronously and leaves ownership with the caller, which is why the event can live on
// the stack.
void click(QWidget& widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, button,
        Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The waveform background is white, so any colour clearly different from it counts as drawn.
bool drawnAt(const QImage& image, int x, int y)
{
    return !near(image.pixelColor(x, y), Qt::white, 20);
}

TEST(Waveform2D, ColumnsTakeEightyEightPointTwoSamples)
{
    // At 500 pixels per second a column is 88.2 samples: [352, 441) is column 4, [441, 529) column 5.
    struct Case
    {
        size_t pulse;
        int column;
    };
    auto history = emptyHistory();
    // A column's first sample is its start truncated to an integer. Column 1 begins at int(88.2) =
    // 88 and column 6 at int(529.2) = 529, so the pairs 87/88, 440/441 and 528/529 sit on either
    // side of a boundary.
    for (const Case c : {Case{87, 0}, Case{88, 1}, Case{440, 4}, Case{441, 5}, Case{528, 5}, Case{529, 6}}) {
        Waveform2D view(history);
        view.resize(400, 222);
        std::vector<float> signal(3000, 0.0f);
        signal[c.pulse] = 1.0f;
        view.setAudioSignal(signal);
        const QImage picture = view.grab().toImage();
        const int x = 90 + c.column;
        EXPECT_TRUE(drawnAt(picture, x, 10)) << c.pulse;
        // Three pixels to each side must be blank, which pins the pulse to its column while
        // leaving room for the line's width.
        EXPECT_FALSE(drawnAt(picture, x + 3, 10)) << c.pulse;
        EXPECT_FALSE(drawnAt(picture, x - 3, 10)) << c.pulse;
    }
}

TEST(Waveform2D, SineAndEmptySignal)
{
    auto history = analysed(sine(220.0f, 0.5f));
    Waveform2D view(history);
    view.resize(800, 222);
    view.setAudioSignal(sine(220.0f, 0.5f, 0.8f));
    const QImage picture = grabToPng(view, "waveform-sine");
    EXPECT_TRUE(drawnAt(picture, 300, 100 - 75)); // 0.8 of the half height above the centre
    // The centre is row 100 and the half height 100 pixels, so a peak of 0.8 reaches row 20. Row
    // 25 is inside the wave and row 12 is above it.
    EXPECT_FALSE(drawnAt(picture, 300, 100 - 88));

    Waveform2D empty(history);
    empty.resize(800, 222);
    const QImage centre = grabToPng(empty, "waveform-empty");
    // With no signal set, a centre line is still drawn.
    EXPECT_TRUE(drawnAt(centre, 300, 100));
    EXPECT_FALSE(drawnAt(centre, 300, 60));
}

TEST(Waveform2D, ClicksCycleTheModes)
{
    auto history = emptyHistory();
    Waveform2D view(history);
    view.resize(400, 222);
    // The view starts in mode 0, so four left clicks go once round the cycle. The right button
    // leaves the mode alone.
    for (const int expected : {1, 2, 3, 0}) {
        click(view, QPoint(100, 50));
        EXPECT_EQ(view.displayMode(), expected);
    }
    click(view, QPoint(100, 50), Qt::RightButton);
    EXPECT_EQ(view.displayMode(), 0);
}

TEST(Waveform2D, EveryThirdWindowFromTheClickedOne)
{
    auto history = emptyHistory();
    for (int k = 0; k < 40; ++k)
        appendSample(*history, {}, std::vector<float>(size_t(history->fftSize()), 0.8f));
    Waveform2D view(history);
    view.resize(400, 222);
    // The two extra pixels aim at the middle of the five that belong to sample 7.
    const int clickX = 90 + 7 * 5 + 2; // sample 7 at 500 pixels per second
    for (int i = 0; i < 3; ++i)
        click(view, QPoint(clickX, 50));
    ASSERT_EQ(view.displayMode(), 3);
    const QImage picture = grabToPng(view, "waveform-every-third");
    // Windows filled with 0.8 reach row 20, so row 30 lies inside them.
    const int y = 100 - 70;
    // 7 % 3 is 1, so windows 1, 4, 7 and 10 are drawn. The pattern runs in both directions from
    // the clicked window, not just to its right.
    for (int k = 0; k < 12; ++k) // each window spans five columns from 90 + 5k
        EXPECT_EQ(drawnAt(picture, 90 + 5 * k + 2, y), k % 3 == 1) << k;

    click(view, QPoint(clickX, 50)); // mode 0, then the clicked window alone
    click(view, QPoint(clickX, 50));
    const QImage single = grabToPng(view, "waveform-window");
    EXPECT_TRUE(drawnAt(single, 90 + 35 + 2, y));
    // Window 4 was visible in the previous picture and must be gone now that window 7 stands
    // alone.
    EXPECT_FALSE(drawnAt(single, 90 + 20 + 2, y));
    click(view, QPoint(5, 50)); // mode 2, left of the graph: no window there
    // Nothing is compared here; painting simply has to cope with a click that selects no window.
    view.grab();
}

std::shared_ptr<Hearken::FFTPeakHistory> debugHistory()
{
    auto history = std::make_shared<Hearken::FFTPeakHistory>();
    history->setColumnLabels({"bin", "score", "hz", "level", "ratio"});
    Hearken::FFTPeakSample wide;
    // Seven values against five labels: this row makes the table wider than its header list.
    wide.debugRows = {{1, 2, 3, 4, 5, 6, 7}};
    history->append(wide);
    Hearken::FFTPeakSample three;
    // The second column holds 9, 100 and 10, stored out of order so that the table has to sort
    // them.
    three.debugRows = {{1, 9, 3, 4, 5}, {2, 100, 3, 4, 5}, {3, 10, 3, 4, 5}};
    history->append(three);
    return history;
}

TEST(PitchDebugInfoTable, FillsSortedNumerically)
{
    PitchDebugInfoTable table;
    // Selecting a point before a peak history is set must leave the table empty.
    table.pointSelected(1, 0); // no peak history yet
    EXPECT_EQ(table.rowCount(), 0);
    table.setPeakHistory(debugHistory());
    table.pointSelected(1, 0);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.columnCount(), 5);
    ASSERT_NE(table.horizontalHeaderItem(4), nullptr);
    EXPECT_EQ(table.horizontalHeaderItem(4)->text(), "ratio");
    // 100, 10, 9: as numbers, not as text.
    EXPECT_FLOAT_EQ(table.item(0, 1)->data(Qt::EditRole).toFloat(), 100.0f);
    EXPECT_FLOAT_EQ(table.item(1, 1)->data(Qt::EditRole).toFloat(), 10.0f);
    EXPECT_FLOAT_EQ(table.item(2, 1)->data(Qt::EditRole).toFloat(), 9.0f);
    table.resize(500, 200);
    grabToPng(table, "pitch-debug-table");

    // Sample 0 widens the table to seven columns, and going back to the five values of sample 1
    // keeps that width.
    table.pointSelected(0, 0);
    table.pointSelected(1, 0);
    EXPECT_EQ(table.columnCount(), 7); // grows, never shrinks
    // The history has two samples, so index 2 is the first one past the end. Bad indexes empty the
    // cells but keep the header labels.
    for (const int index : {-1, 2, 1000}) {
        table.pointSelected(index, 0);
        EXPECT_EQ(table.item(0, 0), nullptr) << index;
        EXPECT_EQ(table.horizontalHeaderItem(1)->text(), "score");
    }
}

} // namespace

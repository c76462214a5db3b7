/*
 * Drives a spectrogram view with synthetic histories, key presses and mouse events, then checks
 * its pixels, signals and scales. The view keeps an image with one column per history sample and
 * one row per bin, and draws new columns when it is painted. Many tests therefore call grab before
 * changing gain or colour, since columns already drawn keep their look. Zoom and scrolling change
 * how that image is mapped to the widget, and the tests follow them through the signals meant for
 * other views.
 */
#include "Pictures.h"
#include "SpectrumFixtures.h"

#include <HearkenUI/Spectrogram2D.h>
#include <HearkenUI/SpectrumLooks.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

using namespace HearkenUI;
using namespace HearkenUITest;

namespace {

// A move event names no button as its cause but still lists the buttons held down, as Qt itself
// does. Without that list a move would not look like a drag.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// The view shares history and looks with the test, so samples appended or colours set later reach
// it without another call. Both are declared before the view because its constructor uses them.
struct View
{
    explicit View(std::shared_ptr<Signalry::FFTHistory> h, QSize size = QSize(800, 400))
        : history(std::move(h))
        , looks(std::make_shared<SpectrumLooks>())
        , view(looks, history)
    {
        view.resize(size);
    }
    std::shared_ptr<Signalry::FFTHistory> history;
    std::shared_ptr<SpectrumLooks> looks;
    Spectrogram2D view;
};

// The y of a bin's middle in the graph at frequency scale 1.
float binY(const View& v, float bin)
{
    // Bin 0 is at the bottom, hence the subtraction from the height. Adding 0.5 aims at the middle
    // of the bin's row, where rounding to a whole pixel cannot easily slip into the next bin.
    const float g = v.view.graphHeight();
    return g - g * (bin + 0.5f) / float(v.history->binCount());
}

TEST(Spectrogram2D, ToneShowsAsBrightRowAtItsBin)
{
    View v(toneHistory(300, 40));
    const QImage picture = grabToPng(v.view, "spectrogram-tone");
    const int x = 300;
    // An exact match is possible because the gain is still 1, so the tone's magnitude of 50 goes
    // straight to the colour table.
    EXPECT_EQ(picture.pixelColor(x, int(binY(v, 40))), QColor::fromRgb(SpectrumLooks::toQRgb(50.0f)));
    EXPECT_TRUE(near(picture.pixelColor(x, int(binY(v, 80))), Qt::black, 10));
    // Bands: the frequency labels left, the time labels below the graph.
    EXPECT_TRUE(near(picture.pixelColor(5, 100), QColor(100, 100, 100), 70));
}

TEST(Spectrogram2D, SilenceAndNothingDrawOnlyBackgrounds)
{
    View empty(emptyHistory());
    const QImage none = grabToPng(empty.view, "spectrogram-empty");
    EXPECT_EQ(none.pixelColor(400, 100), QColor(Qt::black));
    EXPECT_TRUE(empty.view.image().isNull());

    View silent(analysed(std::vector<float>(44100, 0.0f)));
    const QImage quiet = grabToPng(silent.view, "spectrogram-silence");
    EXPECT_EQ(quiet.pixelColor(400, 100), QColor(Qt::black));
    // Silence and an empty history look equally black. The column count tells them apart: silence
    // was analysed and drawn, while the empty history left no image.
    EXPECT_GT(silent.view.drawnColumns(), 0);
}

TEST(Spectrogram2D, ImageCacheDoublesAndKeepsColumns)
{
    View v(toneHistory(700, 10));
    grabToPng(v.view, "spectrogram-cache");
    // The first paint makes the image just as wide as the history. One further sample no longer
    // fits, so the width doubles to 1400 while the drawn columns rise to just 701.
    EXPECT_EQ(v.view.image().width(), 700);
    EXPECT_EQ(v.view.image().height(), v.history->binCount());
    EXPECT_EQ(v.view.drawnColumns(), 700);
    // Image rows run downwards, so bin 10 is found at binCount - 1 - 10. Column 699 is the last
    // one drawn before the image grows, and it must survive the copy.
    const QRgb before = v.view.image().pixel(699, v.history->binCount() - 1 - 10);
    appendSample(*v.history, {});
    v.view.grab();
    EXPECT_EQ(v.view.image().width(), 1400);
    EXPECT_EQ(v.view.drawnColumns(), 701);
    EXPECT_EQ(v.view.image().pixel(699, v.history->binCount() - 1 - 10), before);
}

TEST(Spectrogram2D, GainShowsOnlyInNewColumns)
{
    View v(toneHistory(10, 10, 20.0f));
    // This paint fixes columns 0 to 9 at gain 1. Without it they would first be drawn after the
    // key presses and take the new gain.
    v.view.grab();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&v.view, Qt::Key_Plus);
    // Each press multiplies the gain by 1.2, and 1.2 cubed is 1.728.
    EXPECT_NEAR(v.view.gain(), 1.728f, 1e-5);
    for (int i = 0; i < 5; ++i) {
        std::vector<float> magnitudes(11, 0.0f);
        magnitudes[10] = 20.0f;
        appendSample(*v.history, magnitudes);
    }
    v.view.grab();
    const int row = v.history->binCount() - 1 - 10;
    // Column 9 is the last old one and column 10 the first new one, so the same magnitude of 20
    // shows as 20 on one side and as 34.56 on the other.
    EXPECT_EQ(v.view.image().pixel(9, row), SpectrumLooks::toQRgb(20.0f));
    EXPECT_EQ(v.view.image().pixel(10, row), SpectrumLooks::toQRgb(1.728f * 20.0f));
}

TEST(Spectrogram2D, PitchOverlayFollowsTheTrackAndBreaksOff)
{
    // The tone is faint and sits at bin 20, well away from the pitch track at bin 60, so the
    // probes see the overlay on a black ground.
    auto history = toneHistory(100, 20, 1.0f);
    View v(history);
    const float hz = history->binToFrequency(60.0f);
    // A frequency of 0 means unvoiced. The track ends up voiced at samples 0 to 19, 21 to 29 and
    // 32.
    std::vector<float> track(40, hz);
    track[20] = 0.0f; // a break of one sample
    track[30] = track[31] = track[33] = 0.0f; // and a lone voiced sample at 32
    for (size_t k = 34; k < track.size(); ++k)
        track[k] = 0.0f;
    v.view.setPeakHistory(peakHistory(track, *history));
    const QImage picture = grabToPng(v.view, "spectrogram-pitch");
    const float g = v.view.graphHeight();
    // The overlay is placed by frequency, without the half bin that binY adds for the middle of a
    // row.
    const int y = int(g - g * history->frequencyToBin(hz) / float(history->binCount()));
    // One sample is five pixels wide here, so x(20) + 2 falls between samples 20 and 21.
    const auto x = [&](float k) { return int(k / 100.0f * 500.0f + v.view.graphLeft()); };
    EXPECT_TRUE(near(picture.pixelColor(x(10), y), Qt::white, 60));
    EXPECT_TRUE(near(picture.pixelColor(x(20) + 2, y), Qt::black, 60)); // no line across the break
    EXPECT_TRUE(near(picture.pixelColor(x(32) + 2, y), Qt::white, 90)); // the circle's ring
    EXPECT_TRUE(near(picture.pixelColor(x(32), y), Qt::black, 60)); // its hollow middle

    // Unlike the cached columns, the overlay is painted anew each time, so a colour change reaches
    // it at once: white turns to green.
    v.looks->setColorType(SpectrumLooks::Grayscale);
    const QImage green = v.view.grab().toImage();
    EXPECT_TRUE(near(green.pixelColor(x(10), y), QColor(0, 200, 0), 60));

    QTest::keyClick(&v.view, Qt::Key_P);
    EXPECT_TRUE(near(v.view.grab().toImage().pixelColor(x(10), y), Qt::black, 60));
    v.view.setPeakHistory(nullptr);
    // The first press of P hid the overlay; this one shows it again with no peak history, and
    // painting must then simply leave it out.
    QTest::keyClick(&v.view, Qt::Key_P);
    EXPECT_TRUE(near(v.view.grab().toImage().pixelColor(x(10), y), Qt::black, 60));
}

TEST(Spectrogram2D, ZoomAndRange)
{
    View v(toneHistory(100, 20));
    v.view.setMaxFrequency(5000.0f);
    // The scale is 22050 / 5000 = 4.41. Setting 22050 afterwards brings it back to 1.
    EXPECT_NEAR(v.view.frequencyScale(), 4.41f, 1e-5);
    v.view.setMaxFrequency(22050.0f);

    // The whole widget's width, not the graph's, spans the range.
    const std::tuple<int, float, float> cases[] = {{800, 10.0f, 80.0f}, {1000, 10.0f, 100.0f}, {600, 2.0f, 300.0f}};
    for (const auto& [width, seconds, expected] : cases) {
        v.view.resize(width, 400);
        // A fresh spy after the resize counts just the signal that setTimeRange causes.
        QSignalSpy pixels(&v.view, &Spectrogram2D::pixelsPerSecondUpdated);
        v.view.setTimeRange(seconds);
        EXPECT_FLOAT_EQ(v.view.pixelsPerSecond(), expected);
        ASSERT_EQ(pixels.count(), 1);
        EXPECT_FLOAT_EQ(pixels.at(0).at(0).toFloat(), expected);
    }
    v.view.setTimeRange(0.0f); // no range: nothing changes
    EXPECT_FLOAT_EQ(v.view.pixelsPerSecond(), 300.0f);
}

TEST(Spectrogram2D, ShiftDragZoomsWithinBounds)
{
    View v(toneHistory(100, 20));
    QSignalSpy scale(&v.view, &Spectrogram2D::frequencyScaleUpdated);
    const int h = v.view.height();
    // Distances count from the bottom edge. Going from 100 to 200 pixels above it doubles the
    // scale.
    sendMouse(v.view, QEvent::MouseButtonPress, QPoint(300, h - 100), Qt::LeftButton);
    sendMouse(v.view, QEvent::MouseMove, QPoint(300, h - 200), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(v.view.frequencyScale(), 2.0f);
    ASSERT_EQ(scale.count(), 1);
    // Far down it stops at 1, far up at 1000; a drag from the bottom edge keeps the scale.
    sendMouse(v.view, QEvent::MouseMove, QPoint(300, h - 1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(v.view.frequencyScale(), 1.0f);
    // Here the distance is zero, and the following moves start from that point. Dividing by it
    // would make the scale infinite, which the isfinite check below would catch.
    sendMouse(v.view, QEvent::MouseMove, QPoint(300, h), Qt::LeftButton, Qt::ShiftModifier);
    for (int i = 0; i < 4; ++i) {
        // A move without Shift sets a new starting point and leaves the scale alone. The shifted
        // move then goes from 1 to 20 pixels, a factor of 20, so the third round would reach 8000
        // and stops at 1000.
        sendMouse(v.view, QEvent::MouseMove, QPoint(300, h - 1), Qt::LeftButton);
        sendMouse(v.view, QEvent::MouseMove, QPoint(300, h - 20), Qt::LeftButton, Qt::ShiftModifier);
    }
    EXPECT_FLOAT_EQ(v.view.frequencyScale(), 1000.0f);
    EXPECT_TRUE(std::isfinite(v.view.frequencyScale()));

    // Shift-drag to the right widens time: x doubles, so do the pixels per second.
    sendMouse(v.view, QEvent::MouseMove, QPoint(200, h - 20), Qt::LeftButton);
    sendMouse(v.view, QEvent::MouseMove, QPoint(400, h - 20), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(v.view.pixelsPerSecond(), 1000.0f);
}

TEST(Spectrogram2D, ScrollEdgesAndAnnouncedLeftEdge)
{
    View v(toneHistory(1000, 20)); // 10 s; 710 px at 500 px/s show 1.42 s
    QSignalSpy left(&v.view, &Spectrogram2D::leftEdgeTimeUpdated);
    grabToPng(v.view, "spectrogram-scrolled-start");
    EXPECT_FLOAT_EQ(v.view.leftEdgeSeconds(), 0.0f);
    // Moves to the end of the history, where the left edge is the total of 10 s less the 1.42 s in
    // view, about 8.58 s.
    v.view.scrollBar()->setValue(1000);
    const float visible = v.view.graphWidth() / 500.0f;
    EXPECT_NEAR(v.view.leftEdgeSeconds(), 10.0f - visible, 1e-4);
    // The spy has been watching since before the first paint, so a count of one also shows that
    // painting at the start announced nothing.
    ASSERT_EQ(left.count(), 1);
    grabToPng(v.view, "spectrogram-scrolled-end");

    // Zooming out moves the edge under a scrolled view; the slice must hear of it.
    v.view.setTimeRange(5.0f);
    ASSERT_EQ(left.count(), 2);
    EXPECT_NEAR(left.last().at(0).toFloat(), v.view.leftEdgeSeconds(), 1e-5);

    // Half a second fits into the view entirely, so scrolling has nowhere to go and the edge stays
    // at zero.
    View shorter(toneHistory(50, 20));
    shorter.view.scrollBar()->setValue(1000);
    EXPECT_FLOAT_EQ(shorter.view.leftEdgeSeconds(), 0.0f);
    View none(emptyHistory());
    EXPECT_EQ(none.view.scrollBar()->pageStep(), none.view.scrollBar()->maximum());
}

TEST(Spectrogram2D, FrequencyMarksKeepTheirDistance)
{
    View v(toneHistory(10, 20));
    const float step = v.view.frequencyMarkStep();
    const auto spacing = [&](float hz) { return v.view.frequencyToY(0.0f) - v.view.frequencyToY(hz); };
    // The step must be the smallest candidate whose marks are at least 27 pixels apart. The loop
    // below proves the second half, that each smaller candidate would be too tight.
    EXPECT_GE(spacing(step), 27.0f);
    const float candidates[] = {20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000};
    for (const float c : candidates) {
        if (c >= step)
            break;
        EXPECT_LT(spacing(c), 27.0f) << c;
    }
    EXPECT_FLOAT_EQ(step, 2000.0f);
    v.view.setMaxFrequency(500.0f);
    // Showing 500 Hz instead of 22050 Hz stretches the axis 44.1 times, so much finer marks fit.
    EXPECT_FLOAT_EQ(v.view.frequencyMarkStep(), 50.0f);
}

TEST(Spectrogram2D, PressSelectsSampleAndBin)
{
    View v(toneHistory(300, 40));
    QSignalSpy selected(&v.view, &Spectrogram2D::pointSelected);
    const int y = int(binY(v, 40));
    const int x = int(v.view.graphLeft() + 0.5f * 500.0f); // 0.5 s: sample 50
    sendMouse(v.view, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    // The signal carries the sample index first and the bin second.
    EXPECT_EQ(selected.at(0).at(0).toInt(), 50);
    EXPECT_EQ(selected.at(0).at(1).toInt(), 40);
    grabToPng(v.view, "spectrogram-crosshair");
    // Far right, past the history's end, the index stops at the last sample.
    View shorter(toneHistory(100, 40));
    QSignalSpy last(&shorter.view, &Spectrogram2D::pointSelected);
    // One second of history fills 500 of the graph's 710 pixels, so x = 799 lies beyond it and the
    // index is held at 99, the last of 100 samples.
    sendMouse(shorter.view, QEvent::MouseButtonPress, QPoint(799, y), Qt::LeftButton);
    EXPECT_EQ(last.last().at(0).toInt(), 99);
}

TEST(Spectrogram2D, ChirpLooksLikeASweep)
{
    const auto history = analysed(chirp(200.0f, 4000.0f, 1.5f));
    const std::pair<SpectrumLooks::ColorType, const char*> looks[] = {{SpectrumLooks::RGB, "spectrogram-chirp"},
        {SpectrumLooks::Grayscale, "spectrogram-chirp-grey"}, {SpectrumLooks::PatentImage, "spectrogram-chirp-paper"}};
    for (const auto& [type, name] : looks) {
        // Each colour type needs its own view, and the type is set before the first paint, because
        // drawn columns keep their colours.
        View v(history, QSize(900, 420));
        v.looks->setColorType(type);
        v.view.setMaxFrequency(5000.0f);
        v.view.setTimeRange(2.0f);
        // The history's magnitudes are amplitudes, |X| / N: a sound designer turns the gain up.
        for (int i = 0; i < 28; ++i)
            QTest::keyClick(&v.view, Qt::Key_Plus);
        grabToPng(v.view, name);
    }
    // Colours already drawn stay: a new type shows only in columns added afterwards.
    View v(history);
    // Draws the columns in the first colour type, so that the key press below meets an image that
    // is already filled.
    v.view.grab();
    const QRgb before = v.view.image().pixel(10, v.history->binCount() - 1);
    QTest::keyClick(&v.view, Qt::Key_C);
    v.view.grab();
    EXPECT_EQ(v.view.image().pixel(10, v.history->binCount() - 1), before);
}

} // namespace

namespace {

TEST(Spectrogram2D, TinyWidgetsPaintAndSelectWithoutFault)
{
    // The label band alone takes 90 pixels, so these sizes leave no width for a graph. Painting
    // must get through, and a press must still be announced exactly once.
    for (const QSize size : {QSize(10, 10), QSize(90, 40), QSize(1, 1)}) {
        View v(toneHistory(20, 5), size);
        QSignalSpy selected(&v.view, &Spectrogram2D::pointSelected);
        v.view.grab();
        sendMouse(v.view, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
        EXPECT_EQ(selected.count(), 1);
    }
}

} // namespace

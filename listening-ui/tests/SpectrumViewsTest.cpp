#include "Pictures.h"
#include "Spectrum2D.h"
#include "SpectrumFixtures.h"

#include <HearkenUI/FFTVisualization.h>
#include <HearkenUI/SpectrumLooks.h>

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace HearkenUI;
using namespace HearkenUITest;

namespace {

void press(QWidget& widget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(pos), widget.mapToGlobal(QPointF(pos)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Bins 0 to 9 at the maximum 100, bins 10 to 30 at 1: two decades, 40 dB, below it.
std::shared_ptr<Signalry::FFTHistory> stepHistory()
{
    auto history = emptyHistory();
    std::vector<float> magnitudes(31, 1.0f);
    std::fill(magnitudes.begin(), magnitudes.begin() + 10, 100.0f);
    appendSample(*history, magnitudes);
    return history;
}

struct SpectrumView
{
    explicit SpectrumView(std::shared_ptr<Signalry::FFTHistory> h)
        : history(std::move(h))
        , looks(std::make_shared<SpectrumLooks>())
        , view(looks, history)
    {
        view.resize(700, 500);
    }
    float binX(float bin) const { return 90.0f + bin * 610.0f / float(history->binCount()); }
    std::shared_ptr<Signalry::FFTHistory> history;
    std::shared_ptr<SpectrumLooks> looks;
    Spectrum2D view;
};

TEST(Spectrum2D, HundredthOfTheMaximumLiesOnTheMinusFortyLine)
{
    SpectrumView v(stepHistory());
    v.view.setMaxFrequency(22050.0f / 8.0f); // 32 bins fill the graph
    const QImage picture = grabToPng(v.view, "spectrum-step");
    const int x = int((v.binX(12 * 8) + v.binX(13 * 8)) / 2.0f);
    EXPECT_TRUE(nearAround(picture, x, 200, QColor(200, 200, 200), 55)); // 0.4 H, on the grid line
    EXPECT_TRUE(near(picture.pixelColor(x, 190), Qt::black, 10));
    EXPECT_GT(picture.pixelColor(int(v.binX(4 * 8)), 0).red(), 90); // the maximum on the top edge
    // The grid lines, a decade (20 dB) apart; none between them.
    EXPECT_GT(picture.pixelColor(650, 100).red() + picture.pixelColor(650, 99).red(), 100);
    EXPECT_GT(picture.pixelColor(650, 300).red() + picture.pixelColor(650, 299).red(), 100);
    EXPECT_EQ(picture.pixelColor(650, 150), QColor(Qt::black));
}

TEST(Spectrum2D, ZerosFallToTheBottomAndSilenceDrawsNoCurve)
{
    auto history = emptyHistory();
    std::vector<float> magnitudes(40, 0.0f);
    magnitudes[20] = 1.0f;
    appendSample(*history, magnitudes);
    appendSample(*history, {});
    SpectrumView v(history);
    v.view.setMaxFrequency(22050.0f / 4.0f);
    const QImage picture = grabToPng(v.view, "spectrum-single-bin");
    // The curve climbs from the floor to the top at bin 20 and back.
    EXPECT_TRUE(near(picture.pixelColor(int(v.binX(20 * 4)), 2), Qt::white, 60));

    v.view.selectSampleIndex(1);
    const QImage silent = grabToPng(v.view, "spectrum-silence");
    for (int y = 10; y < 470; y += 7)
        EXPECT_FALSE(near(silent.pixelColor(400, y), Qt::white, 30)) << y;

    v.view.selectSampleIndex(5); // no such sample: backgrounds only
    const QImage none = v.view.grab().toImage();
    EXPECT_EQ(none.pixelColor(650, 100), QColor(Qt::black));
}

TEST(Spectrum2D, ReadoutStaysFivePixelsInside)
{
    SpectrumView v(stepHistory());
    const QColor box(12, 12, 12);
    press(v.view, QPoint(300, 1));
    const QImage top = grabToPng(v.view, "spectrum-readout-top");
    EXPECT_TRUE(near(top.pixelColor(330, 7), box, 8));
    EXPECT_TRUE(near(top.pixelColor(330, 3), Qt::black, 5));
    // At the bottom the box lies over the label band: below it the band shows, above its edge the box.
    press(v.view, QPoint(300, 498));
    const QImage bottom = grabToPng(v.view, "spectrum-readout-bottom");
    EXPECT_EQ(bottom.pixelColor(330, 497), bottom.pixelColor(650, 497));
    EXPECT_NE(bottom.pixelColor(330, 493), bottom.pixelColor(650, 493));
    // A readout left of the graph or past the last bin reads no magnitude and must not fail.
    press(v.view, QPoint(20, 200));
    v.view.grab();
    v.view.setFrequencyScale(0.5f);
    press(v.view, QPoint(690, 200));
    v.view.grab();
}

TEST(Spectrum2D, DivisionsSplitTheDistanceToTheMouse)
{
    SpectrumView v(stepHistory());
    const QColor yellow(255, 255, 0);
    struct Case
    {
        int key;
        bool lines;
    };
    for (const Case c : {Case{Qt::Key_0, false}, Case{Qt::Key_1, false}, Case{Qt::Key_3, true}}) {
        QTest::keyClick(&v.view, Qt::Key(c.key));
        press(v.view, QPoint(390, 400));
        const QImage picture = v.view.grab().toImage();
        EXPECT_EQ(near(picture.pixelColor(190, 300), yellow, 30), c.lines) << c.key;
        EXPECT_EQ(near(picture.pixelColor(290, 300), yellow, 30), c.lines) << c.key;
    }
    grabToPng(v.view, "spectrum-divisions");
}

TEST(Spectrum2D, MaximumFrequencySetsTheScale)
{
    SpectrumView v(stepHistory());
    v.view.setMaxFrequency(2000.0f);
    EXPECT_NEAR(v.view.frequencyScale(), 11.025f, 1e-5);
}

TEST(Spectrum2D, SineWithPeaks)
{
    auto history = analysed(sine(440.0f, 0.5f));
    SpectrumView v(history);
    std::vector<float> track(size_t(history->sampleCount()), 440.0f);
    v.view.setPeakHistory(peakHistory(track, *history));
    v.view.setMaxFrequency(3000.0f);
    v.view.selectSampleIndex(20);
    press(v.view, QPoint(int(v.binX(history->frequencyToBin(440.0f) * 7.35f)), 250));
    const QImage picture = grabToPng(v.view, "spectrum-sine");
    // The refined peak line, half the height, in translucent green.
    const int x = int(v.binX(history->frequencyToBin(440.0f) * 7.35f));
    EXPECT_GT(picture.pixelColor(x - 12, 100).green(), 0);
}

TEST(FFTVisualization, MarksCurvesAndReadout)
{
    auto history = analysed(sine(441.0f, 0.3f));
    FFTVisualization view(history);
    view.resize(800, 300);
    view.selectSampleIndex(10);
    press(view, QPoint(300, 100));
    const QImage picture = grabToPng(view, "fft-sine");
    // The first mark at 91 (a whole-pixel line shares itself with the pixel to its left).
    EXPECT_GT(picture.pixelColor(91, 250).red(), 20);
    EXPECT_EQ(picture.pixelColor(92, 250), QColor(Qt::black));
    EXPECT_GT(picture.pixelColor(291, 250).red(), 20);
    EXPECT_EQ(picture.pixelColor(293, 250), QColor(Qt::black));
    EXPECT_GT(picture.pixelColor(300, 250).red() + picture.pixelColor(299, 250).red(), 200); // the readout line
    // A period of 100 samples (441 Hz) is lag 100, pair 50.
    EXPECT_NEAR(view.xToFrequency(view.binToX(50.0f)), 441.0f, 0.01f);
    EXPECT_FLOAT_EQ(view.xToFrequency(90.0f), 0.0f);
    EXPECT_FLOAT_EQ(view.xToFrequency(40.0f), 0.0f);
}

TEST(FFTVisualization, SilenceDrawsFlatCurvesAndMissingSamplesNothing)
{
    auto history = emptyHistory();
    appendSample(*history, {});
    FFTVisualization view(history);
    view.resize(600, 222);
    const QImage flat = grabToPng(view, "fft-silence");
    EXPECT_TRUE(nearAround(flat, 400, 100, QColor(200, 80, 0), 60)); // the curves on the centre line
    view.selectSampleIndex(-3);
    const QImage none = view.grab().toImage();
    EXPECT_EQ(none.pixelColor(400, 100), QColor(Qt::black));
    EXPECT_EQ(none.pixelColor(40, 100), QColor(60, 60, 60));
}

} // namespace

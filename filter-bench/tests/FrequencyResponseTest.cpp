#include <SieveBenchUI/FrequencyResponse.h>

#include <Sieve/Design.h>

#include "PixelChecks.h"

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Sieve::IIR::Design;
using Sieve::IIR::FilterParameters;
using SieveBenchUI::FrequencyResponse;

namespace {

constexpr double pi = std::numbers::pi;

double radians(double hz)
{
    return hz * 2.0 * pi / 44100.0;
}

// 64 zeros at z = 1, scaled to 1 at Nyquist: |H| = sin(w/2)^64, which is below the smallest float
// at 20 Hz, so the first column is exactly 0 and the last the maximum.
FilterParameters<float> zerosAtDc()
{
    return FilterParameters<float>({}, FilterParameters<float>::Roots(64, 1.0f), -64.0 * std::log(2.0));
}

// A pair of zeros at rho e^(+-j theta): the response is (1 - rho) |e^(j theta) - rho e^(-j theta)| at
// theta, and peaks at Nyquist with (1 + 2 rho cos(theta) + rho^2). Returns the pair whose dip at
// theta lies `decibels` below that peak.
FilterParameters<float> dipAt(double theta, double decibels)
{
    const auto ratio = [theta](double rho) {
        const std::complex<double> at = std::polar(1.0, theta);
        return (1 - rho) * std::abs(at - rho * std::conj(at)) / (1 + 2 * rho * std::cos(theta) + rho * rho);
    };
    const double target = std::pow(10.0, -decibels / 20.0);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (ratio(mid) > target ? lo : hi) = mid;
    }
    const std::complex<float> zero = std::complex<float>(std::polar(lo, theta));
    return FilterParameters<float>({}, {zero, std::conj(zero)}, 0.0);
}

} // namespace

TEST(FrequencyResponse, EvaluatesOneFrequencyPerColumnFromTwentyHzToNyquist)
{
    FrequencyResponse view;
    view.resize(400, 200);
    FilterParameters<float> P;
    ASSERT_TRUE(Design<float>::highPass(float(radians(1000)), float(radians(900)), 4, P));
    view.setFilterParameters(P);
    view.grab();

    ASSERT_EQ(view.amplitudes().size(), 401u);
    ASSERT_EQ(view.points().size(), 401u);
    EXPECT_FLOAT_EQ(view.frequencyAt(0), 20.0f);
    EXPECT_FLOAT_EQ(view.frequencyAt(400), 22050.0f);
    // The geometric mean of the two ends.
    EXPECT_NEAR(view.frequencyAt(200), std::sqrt(20.0 * 22050.0), 0.01);
    EXPECT_EQ(view.amplitudes()[0], P.amplitudeResponseWithoutGainFactor(float(radians(20))));
    EXPECT_EQ(view.amplitudes()[400], P.amplitudeResponseWithoutGainFactor(float(radians(22050))));
    for (size_t i = 0; i < view.points().size(); ++i)
        ASSERT_EQ(view.points()[i].x(), double(i));
    // The high-pass peaks at Nyquist, on the top edge.
    EXPECT_NEAR(view.points()[400].y(), 0.0, 1e-6);
}

TEST(FrequencyResponse, LevelsAreDrawnInTenDecibelUnitsOfTheRange)
{
    constexpr int width = 400;
    constexpr int height = 300;
    FrequencyResponse view;
    view.resize(width, height);
    view.grab(); // the width is known to frequencyAt() once laid out

    struct Case
    {
        const char* what;
        FilterParameters<float> P;
        int column;
        double y;
    };
    const double middle = radians(view.frequencyAt(width / 2));
    const Case cases[] = {
        {"100 dB down is a quarter of the height", dipAt(float(middle), 100.0), width / 2, height / 4.0},
        {"a zero response is 50 units down", zerosAtDc(), 0, 1.25 * height},
        {"the maximum is on the top edge", zerosAtDc(), width, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.setFilterParameters(c.P);
        view.grab();
        ASSERT_EQ(view.points().size(), size_t(width + 1));
        EXPECT_NEAR(view.points()[size_t(c.column)].y(), c.y, 0.05);
    }

    // Another range scales the same attenuation.
    view.setFilterParameters(dipAt(float(middle), 100.0));
    view.setLogarithmicRange(20.0f);
    view.grab();
    EXPECT_NEAR(view.points()[width / 2].y(), height / 2.0, 0.05);
}

TEST(FrequencyResponse, TheLinearScaleHasTheMaximumAtATenthAndNoReadout)
{
    FrequencyResponse view;
    view.resize(400, 300);
    view.setFilterParameters(zerosAtDc());
    view.setLogarithmicInUse(false);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 10));
    TraceCapture traces;
    view.grab();
    ASSERT_EQ(view.points().size(), 401u);
    EXPECT_NEAR(view.points()[400].y(), 30.0, 1e-3);
    EXPECT_EQ(view.points()[0].y(), 300.0);
    EXPECT_FLOAT_EQ(view.frequencyAt(200), 20.0f + 0.5f * (22050.0f - 20.0f));
    EXPECT_EQ(traces.count(Trace::Info, "FrequencyResponse::paintEvent"), 0);
}

TEST(FrequencyResponse, TheCursorReadsOutFrequencyAndLevel)
{
    FrequencyResponse view;
    view.resize(400, 300);
    // A high-pass peaks at 1 at Nyquist, the last column; at 20 Hz its closed form is
    // -10 log10(1 + (tan(wc/2) / tan(w/2))^4).
    FilterParameters<float> P;
    ASSERT_TRUE(Design<float>::highPass(float(radians(100)), float(radians(90)), 2, P));
    view.setFilterParameters(P);
    const double x = std::tan(radians(100) / 2) / std::tan(radians(20) / 2);
    const QByteArray expected = "FrequencyResponse::paintEvent # 0 "
        + QString::asprintf("20.00 Hz => %.2f dB", -10.0 * std::log10(1 + std::pow(x, 4))).toUtf8();

    TraceCapture traces;
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(0, 150));
    EXPECT_EQ(view.cursorX(), 0);
    view.grab();
    EXPECT_EQ(traces.count(Trace::Info, expected), 1) << expected.constData() << "\n" << traces.dump().constData();

    // Dragged past either edge, the cursor stays on the widget: the readout never passes 22050 Hz.
    QMouseEvent beyond(QEvent::MouseMove, QPointF(900, 150), QPointF(900, 150), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &beyond);
    EXPECT_EQ(view.cursorX(), 400);
    view.grab();
    EXPECT_TRUE(traces.contains(Trace::Info, "FrequencyResponse::paintEvent # 400 22050.00 Hz => 0.00 dB"))
        << traces.dump().constData();
    QMouseEvent before(QEvent::MouseMove, QPointF(-30, 150), QPointF(-30, 150), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &before);
    EXPECT_EQ(view.cursorX(), 0);
}

// Nothing to scale the curve by: the background only, no curve and no readout.
TEST(FrequencyResponse, AResponseWithoutAPositiveFiniteMaximumDrawsTheBackgroundOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        FilterParameters<float> P;
    };
    const Case cases[] = {
        {"an empty filter", FilterParameters<float>()},
        {"a normalisation that is not a number", FilterParameters<float>({0.5f}, {-1.0f}, nan)},
        {"an infinite response", FilterParameters<float>({0.5f}, {-1.0f}, inf)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrequencyResponse view;
        view.resize(200, 120);
        view.setFilterParameters(c.P);
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
        TraceCapture traces;
        const QImage image = view.grab().toImage();
        EXPECT_TRUE(view.points().empty());
        EXPECT_TRUE(allBlack(image));
        EXPECT_EQ(traces.count(Trace::Info, "FrequencyResponse::paintEvent"), 0);
    }
}

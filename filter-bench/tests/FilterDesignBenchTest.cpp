/*
 * Drives the bench as a user would, through its sliders and type combo, which are found by object
 * name. What comes out is read in three places: the bench's getters, the filter parameters its two
 * views hold, and the captured trace lines, where one design trace counts as one design. Captures
 * are started after the setup of a test when only the later steps should count. The last test
 * writes pictures and checks only that they could be grabbed and saved.
 */
#include <SieveBenchUI/FilterDesignBench.h>
#include <SieveBenchUI/FrequencyResponse.h>
#include <SieveBenchUI/ZeroPoleWidget.h>

#include "PixelChecks.h"

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSlider>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Sieve::IIR::FilterParameters;
using SieveBenchUI::FilterDesignBench;

namespace {

constexpr double pi = std::numbers::pi;
const QByteArray designTrace = "FilterDesignBench::design # Center freq = ";

// The normalised frequency the bench designs at: radians per sample at 44100 Hz.
float radians(float hz)
{
    // Nyquist, 22050 Hz, maps to pi, and 1000 Hz to about 0.1425.
    return float(double(hz) * pi / 22050.0);
}

double decibels(const FilterParameters<float>& P, float w)
{
    // Relative to an amplitude of 1, not to the filter's own maximum: sqrt(0.5) gives -3.01 dB.
    return 20.0 * std::log10(double(P.amplitudeResponseWithoutGainFactor(w)));
}

// The name has to be the slider's object name: findChild() returns nullptr when nothing matches,
// and the tests dereference the result directly.
QSlider* slider(FilterDesignBench& bench, const char* name)
{
    return bench.findChild<QSlider*>(name);
}

QComboBox* typeCombo(FilterDesignBench& bench)
{
    return bench.findChild<QComboBox*>("type");
}

// A user's choice of the combo item, which fires even when the item is already current.
void choose(FilterDesignBench& bench, int index)
{
    typeCombo(bench)->setCurrentIndex(index);
    // Qt sends activated() only for a user's action, not for setCurrentIndex(), so it is emitted
    // by hand.
    emit typeCombo(bench)->activated(index);
}

// The frequency slider position that gives about `hz`.
int frequencyPosition(double hz)
{
    // Inverts the logarithmic slider scale, on which positions 20 to 25000 cover 20 to 25000 Hz.
    // For 1000 Hz, log(50) / log(1250) is about 0.5486, which gives position 13724. Rounding to a
    // whole position means the bench's frequency is close to `hz` but not equal, so tests read it
    // back from the bench.
    return int(std::lround(20 + 24980 * std::log(hz / 20) / std::log(25000.0 / 20)));
}

// Collects Qt's debug messages while it lives.
class DebugMessages
{
public:
    DebugMessages()
    {
        // The list outlives each collector, so messages of an earlier one have to be dropped here.
        s_messages.clear();
        m_previous = qInstallMessageHandler(&DebugMessages::handle);
    }
    // Puts back the handler that was in place before, so collectors must end in the reverse order
    // of their creation.
    ~DebugMessages() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Messages of other types are swallowed while the collector lives; they are not passed on
        // to the previous handler.
        if (type == QtDebugMsg)
            s_messages << message;
    }
    // Static because Qt takes a plain function pointer, which carries no object. Two collectors
    // alive at once would therefore share this list.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(FilterDesignBench, StartsWithALowPassOfOrderTwelveAtThirtyFiveHertz)
{
    // Has to exist before the bench, whose constructor already designs.
    TraceCapture traces;
    FilterDesignBench bench;
    EXPECT_EQ(bench.type(), 1);
    EXPECT_EQ(bench.order(), 12);
    EXPECT_NEAR(bench.frequency(), 35.196678f, 1e-4);
    EXPECT_FLOAT_EQ(bench.bandwidth(), 0.1f);
    EXPECT_EQ(slider(bench, "frequency")->value(), 2000);
    // One slider step is four orders, so position 3 stands for order 12.
    EXPECT_EQ(slider(bench, "order")->value(), 3);
    // The slider counts in percent: 10 is a bandwidth of 0.1.
    EXPECT_EQ(slider(bench, "bandwidth")->value(), 10);
    EXPECT_EQ(typeCombo(bench)->count(), 4);
    EXPECT_EQ(typeCombo(bench)->currentText(), "Lowpass");

    // The first values (order 16, 1000 Hz, 0.2) are overwritten by the three slider settings, each
    // designing, and one design more.
    EXPECT_EQ(traces.count(Trace::Info, designTrace), 4) << traces.dump().constData();
    EXPECT_EQ(traces.lines().last().text.contains("Center freq = 35.20 Hz, Bandwidth = 10.00 %"), true)
        << traces.dump().constData();
    EXPECT_EQ(traces.count(Trace::Info, "Center freq = 1000.00 Hz"), 0);

    const FilterParameters<float>& P = bench.responseView()->filterParameters();
    EXPECT_EQ(P.poles().size(), 12u);
    // All twelve zeros lie at z = -1, which is Nyquist, where a low-pass lets nothing through.
    EXPECT_EQ(P.zeros(), FilterParameters<float>::Roots(12, -1.0f));
    // A Butterworth filter is at half power at its cutoff, whatever its order: 10 log10(0.5) =
    // -3.01 dB.
    EXPECT_NEAR(decibels(P, radians(bench.frequency())), -3.01, 0.01);
    EXPECT_EQ(bench.zeroPoleView()->filterParameters().poles(), P.poles());
}

TEST(FilterDesignBench, SlidersMapTheirValues)
{
    struct Case
    {
        const char* slider;
        int value;
        float frequency;
        int order;
        float bandwidth;
    };
    const Case cases[] = {
        {"frequency", 20, 20.0f, 12, 0.1f},
        {"frequency", 25000, 25000.0f, 12, 0.1f},
        {"frequency", 2000, 35.196678f, 12, 0.1f},
        {"order", 1, 35.196678f, 4, 0.1f},
        {"order", 10, 35.196678f, 40, 0.1f},
        {"bandwidth", 5, 35.196678f, 12, 0.05f},
        {"bandwidth", 50, 35.196678f, 12, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + std::to_string(c.value));
        FilterDesignBench bench;
        // A slider set to the value it already has emits no valueChanged(), and nothing would be
        // designed. The frequency case 2000 is the start value, so the slider first goes to 2001.
        if (slider(bench, c.slider)->value() == c.value)
            slider(bench, c.slider)->setValue(c.value + 1);
        // Starts after the constructor's designs and the step aside, so that the count below is of
        // the tested move alone.
        TraceCapture traces;
        slider(bench, c.slider)->setValue(c.value);
        // The tolerance is relative, as floats are: 0.05 Hz at 25000 Hz, but 0.00007 Hz at 35 Hz.
        EXPECT_NEAR(bench.frequency(), c.frequency, c.frequency * 2e-6);
        EXPECT_EQ(bench.order(), c.order);
        EXPECT_FLOAT_EQ(bench.bandwidth(), c.bandwidth);
        EXPECT_EQ(traces.count(Trace::Info, designTrace), 1);
    }
}

TEST(FilterDesignBench, EachTypeDesignsItsFilter)
{
    FilterDesignBench bench;
    slider(bench, "frequency")->setValue(frequencyPosition(1000));
    slider(bench, "bandwidth")->setValue(20);
    const float w = radians(bench.frequency());
    const double butterworthEdge = 10 * std::log10(0.5);
    // The combo's index and the bench's type number differ: index 3 is type 36. A filter with a
    // single edge has it in both fields. The two band filters have 24 poles at order 12, because
    // turning a low-pass into a band doubles the number of poles.
    struct Case
    {
        int index;
        int type;
        size_t poles;
        float lowEdge;
        float highEdge;
        double edgeDb;
    };
    const Case cases[] = {
        {0, 1, 12, w, w, butterworthEdge},
        {1, 2, 12, w, w, butterworthEdge},
        {2, 4, 24, w - w * 0.2f / 2, w + w * 0.2f / 2, butterworthEdge},
        // The Chebyshev band runs from 0.9 w to 1.1 w with 3 dB of ripple.
        {3, 36, 24, float(0.9 * w), float(1.1 * w), -3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        choose(bench, c.index);
        EXPECT_EQ(bench.type(), c.type);
        const FilterParameters<float>& P = bench.responseView()->filterParameters();
        EXPECT_EQ(P.poles().size(), c.poles);
        // A bandwidth of 0.2 puts half of it on each side of the centre, so the band-pass edges
        // are also at 0.9 w and 1.1 w.
        EXPECT_NEAR(decibels(P, c.lowEdge), c.edgeDb, 0.01);
        EXPECT_NEAR(decibels(P, c.highEdge), c.edgeDb, 0.01);
        EXPECT_EQ(bench.zeroPoleView()->filterParameters().poles(), P.poles());
    }
}

TEST(FilterDesignBench, SlotsSayWhatTheySet)
{
    // One bench serves all cases, so their order matters: the first message shows the starting
    // order 12, and the second still shows the 20 Hz set by the first.
    FilterDesignBench bench;
    struct Case
    {
        const char* slider; // or nullptr for the combo
        int value;
        QStringList messages;
    };
    const Case cases[] = {
        {"frequency", 20, {"FilterDesignBench::setFrequency # 20.000000 12"}},
        {"order", 10, {"FilterDesignBench::setOrderMult # 20.000000 40"}},
        {"bandwidth", 50, {}},
        {nullptr, 3, {"FilterDesignBench::setType # 36"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new collector for each case starts with an empty list, so a case sees only its own
        // messages.
        DebugMessages debug;
        if (c.slider)
            slider(bench, c.slider)->setValue(c.value);
        else
            choose(bench, c.value);
        EXPECT_EQ(debug.messages(), c.messages) << debug.messages().join("\n").toStdString();
    }
}

TEST(FilterDesignBench, ChoosingTheSameItemAgainDesignsAgain)
{
    FilterDesignBench bench;
    TraceCapture traces;
    choose(bench, 1);
    choose(bench, 1);
    EXPECT_EQ(bench.type(), 2);
    // Two and not three: the first choice also changes the current index, but only activated()
    // designs. The second leaves the index as it was and still designs.
    EXPECT_EQ(traces.count(Trace::Info, designTrace), 2);
}

// Sieve refuses edges at or past Nyquist: the views show no filter, the trace still names the
// frequency.
TEST(FilterDesignBench, AFrequencyPastNyquistShowsNoFilter)
{
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        FilterDesignBench bench;
        bench.resize(700, 450);
        // Comes before the capture, so the single warning expected below belongs to the slider's
        // move.
        choose(bench, index);
        TraceCapture traces;
        slider(bench, "frequency")->setValue(25000);
        EXPECT_NEAR(bench.frequency(), 25000.0f, 0.02f);
        // Formatted from the bench's own value, since the float may lie slightly off 25000 and
        // print other decimals.
        const QByteArray named = QString::asprintf("Center freq = %.2f Hz", double(bench.frequency())).toUtf8();
        EXPECT_TRUE(traces.contains(Trace::Info, named)) << traces.dump().constData();
        EXPECT_EQ(traces.count(Trace::Warning, "Design::"), 1) << traces.dump().constData();
        EXPECT_TRUE(bench.responseView()->filterParameters().isEmpty());
        EXPECT_TRUE(bench.zeroPoleView()->filterParameters().isEmpty());
        EXPECT_TRUE(allBlack(bench.responseView()->grab().toImage()));
    }
}

// Pictures for a look by eye: the bench as it starts, and one per type at 1 kHz with a cursor on the
// response.
TEST(FilterDesignBench, GrabsEachTypeToAPicture)
{
    // QImage and QPixmap do not create missing directories when they save.
    QDir().mkpath(SIEVEBENCH_PICTURE_DIR);
    {
        FilterDesignBench bench;
        bench.resize(900, 560);
        EXPECT_TRUE(bench.grab().save(QString(SIEVEBENCH_PICTURE_DIR) + "/filter-bench-start.png"));
    }
    // In the order of the combo's items, as the loop uses one index for both.
    const char* names[] = {"lowpass", "highpass", "bandpass", "chebyshev"};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(names[index]);
        FilterDesignBench bench;
        bench.resize(900, 560);
        bench.show();
        // The window must be laid out before the press below, which takes its position from the
        // response view's width.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench));
        slider(bench, "frequency")->setValue(frequencyPosition(1000));
        slider(bench, "order")->setValue(2);
        slider(bench, "bandwidth")->setValue(20);
        choose(bench, index);
        // The press sets the cursor that makes the response view draw its readout. Only x matters
        // there; the height of 10 is arbitrary.
        QTest::mousePress(bench.responseView(), Qt::LeftButton, {}, QPoint(bench.responseView()->width() / 2, 10));
        const QImage image = bench.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString path = QString(SIEVEBENCH_PICTURE_DIR) + "/filter-bench-" + names[index] + ".png";
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

/*
 * Tests the overtone editor's two tabs against the definition they edit. The wizard shows the
 * definition's parameters and, on Apply, writes its controls back and regenerates the tone list;
 * the details tab shows one bar per tone and changes single tones by mouse or arrow keys. The bars
 * are rebuilt when the details tab becomes current, so tests that need the new bars switch tabs,
 * let deletions run and look the bars up again.
 */
#include "EditorEvents.h"
#include <ToneforgeUITest/EditorTestSupport.h>

#include <TimbrekitUI/HarmonicOvertonesDetailsUI.h>
#include <TimbrekitUI/HarmonicOvertonesUI.h>
#include <TimbrekitUI/HarmonicOvertonesWizard.h>

#include <Timbrekit/ADSRDynamics.h>

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using Timbrekit::HarmonicOvertones;
using TimbrekitUI::HarmonicOvertonesDetailsUI;
using TimbrekitUI::HarmonicOvertonesUI;
using TimbrekitUI::HarmonicOvertonesWizard;
using GraphTone = HarmonicOvertonesDetailsUI::GraphTone;

namespace {

struct WizardValues
{
    int count;
    double odd;
    double even;
    double attenuation;
    double stretch;
    bool noise;
};

// The braces fill the struct by position, so the order here must match the order of its fields.
WizardValues shown(const HarmonicOvertonesWizard& wizard)
{
    const auto& form = wizard.form();
    return {form.countSpin->value(), form.oddSpin->value(), form.evenSpin->value(), form.attenuationSpin->value(),
        form.overtoneStretchSpin->value(), form.noiseButton->isChecked()};
}

// Empty while the details have no graph. Otherwise findChildren lists the bars in child order, and
// the tests take entry i as the bar of overtone i.
QList<GraphTone*> bars(const HarmonicOvertonesUI& ui)
{
    if (!ui.details()->graph())
        return {};
    return ui.details()->graph()->findChildren<GraphTone*>();
}

void settle()
{
    // Deletes replaced bars first; findChildren would still count them while their deletion is
    // pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

TEST(HarmonicOvertonesUI, WizardShowsTheDefinitionsParametersAndApplyRegeneratesFromThem)
{
    auto definition = std::make_shared<HarmonicOvertones::Definition>();
    HarmonicOvertonesUI ui;
    EXPECT_EQ(ui.tabs()->tabText(0), "Wizard");
    EXPECT_EQ(ui.tabs()->tabText(1), "Details");
    const WizardValues defaults = shown(*ui.wizard());
    EXPECT_EQ(defaults.count, 20);
    EXPECT_DOUBLE_EQ(defaults.odd, -10.0);
    EXPECT_DOUBLE_EQ(defaults.attenuation, -5.0);
    ASSERT_TRUE(ui.setLayerDefinition(definition));
    // The definition's values differ from the form's defaults in count, odd level and attenuation,
    // so a form that ignored the definition would be noticed.
    const WizardValues values = shown(*ui.wizard());
    EXPECT_EQ(values.count, 10);
    EXPECT_DOUBLE_EQ(values.odd, -5.0);
    EXPECT_DOUBLE_EQ(values.even, -5.0);
    EXPECT_DOUBLE_EQ(values.attenuation, 5.0);
    EXPECT_NEAR(values.stretch, 1.0, 1e-9);
    EXPECT_FALSE(values.noise);

    QSignalSpy activated(ui.wizard(), &HarmonicOvertonesWizard::activated);
    // A copy, not a reference, because Apply writes into the definition's own parameters.
    const HarmonicOvertones::WizardParameters before = definition->wizardParameters();
    ui.wizard()->form().activateButton->click();
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(definition->overtTones().size(), 10u);
    EXPECT_EQ(definition->wizardParameters(), before);
    ui.resize(450, 300);
    EditorTest::grabToPng(ui, "harmonic-overtones-wizard");
}

TEST(HarmonicOvertonesUI, ApplyWritesEachControlIntoItsOwnParameter)
{
    auto definition = std::make_shared<HarmonicOvertones::Definition>();
    HarmonicOvertonesUI ui;
    ASSERT_TRUE(ui.setLayerDefinition(definition));
    const auto& form = ui.wizard()->form();
    // Odd level, even level and attenuation all get different values, so two controls wired to
    // each other's parameter would fail the checks below.
    form.countSpin->setValue(20);
    form.oddSpin->setValue(-20.0);
    form.evenSpin->setValue(-3.0);
    form.attenuationSpin->setValue(0.0);
    form.overtoneStretchSpin->setValue(1.0);
    form.activateButton->click();
    const HarmonicOvertones::WizardParameters& parameters = definition->wizardParameters();
    EXPECT_EQ(parameters.overtoneCount, 20);
    EXPECT_EQ(parameters.oddLevel, -20.0f);
    EXPECT_EQ(parameters.evenLevel, -3.0f);
    EXPECT_EQ(parameters.highAttenuation, 0.0f);
    const auto& tones = definition->overtTones();
    ASSERT_EQ(tones.size(), 20u);
    for (size_t i = 0; i < tones.size(); ++i) {
        // With a stretch of 1 the multiples are whole numbers: index 0 gives 1 and index 19 gives
        // 20.
        EXPECT_FLOAT_EQ(tones[i].multiple, float(i + 1));
        EXPECT_TRUE(tones[i].isSinusoid);
    }
    // "Odd overtones" are those of odd index, the multiples 2, 4, 6, ...
    for (size_t i = 1; i + 1 < tones.size(); i += 2)
        EXPECT_LT(tones[i].amplitude, tones[i + 1].amplitude) << i;

    // The details tab shows the new list when it becomes current.
    ui.tabs()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(bars(ui).size(), 20);
}

TEST(HarmonicOvertonesUI, NoiseStaysCheckedAndMakesNoiseOvertones)
{
    auto definition = std::make_shared<HarmonicOvertones::Definition>();
    HarmonicOvertonesUI ui;
    ui.resize(450, 300);
    ui.show();
    ASSERT_TRUE(ui.setLayerDefinition(definition));
    // The button needs its final place and size before its centre is clicked.
    QApplication::processEvents();
    QRadioButton* noise = ui.wizard()->form().noiseButton;
    QTest::mouseClick(noise, Qt::LeftButton, {}, noise->rect().center());
    EXPECT_TRUE(noise->isChecked());
    // A second click must not toggle it off.
    QTest::mouseClick(noise, Qt::LeftButton, {}, noise->rect().center());
    EXPECT_TRUE(noise->isChecked());
    ui.wizard()->form().activateButton->click();
    // Without this check an empty list would pass the loop below untested.
    ASSERT_FALSE(definition->overtTones().empty());
    for (const auto& tone : definition->overtTones())
        EXPECT_FALSE(tone.isSinusoid);
    // A definition without noise unchecks it again.
    ASSERT_TRUE(ui.setLayerDefinition(std::make_shared<HarmonicOvertones::Definition>()));
    EXPECT_FALSE(noise->isChecked());
}

TEST(HarmonicOvertonesWizard, ApplyWithoutADefinitionDoesNothing)
{
    HarmonicOvertonesWizard wizard;
    QSignalSpy activated(&wizard, &HarmonicOvertonesWizard::activated);
    wizard.form().activateButton->click();
    // The signal is withheld too, so a listener is not told of an Apply that changed nothing.
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(wizard.objectName(), "TimbrekitUI__HarmonicOvertonesWizard");
    EXPECT_EQ(wizard.windowTitle(), "Form");
}

TEST(HarmonicOvertonesUI, RefusesAnotherLayerType)
{
    HarmonicOvertonesUI ui;
    EXPECT_FALSE(ui.setLayerDefinition(std::make_shared<Timbrekit::ADSRDynamics::Definition>()));
    EXPECT_TRUE(bars(ui).isEmpty());
}

namespace {

// The details tab of a list of four overtones, its bars 104 pixels high.
struct Details
{
    // The tab is made current before the bars are collected, as that is when they are built. The
    // fixed height needs a second settle() to take effect in the layout.
    Details()
    {
        definition->createHarmonicSeries(4, 1.0f, 0.2f, true);
        EXPECT_TRUE(ui.setLayerDefinition(definition));
        ui.tabs()->setCurrentIndex(1);
        ui.resize(300, 200);
        ui.show();
        settle();
        tones = bars(ui);
        for (GraphTone* tone : tones)
            tone->setFixedHeight(104);
        settle();
    }

    std::shared_ptr<HarmonicOvertones::Definition> definition = std::make_shared<HarmonicOvertones::Definition>();
    HarmonicOvertonesUI ui;
    // Plain pointers to the bars as first built. They must not be used after a tab change has
    // replaced the bars.
    QList<GraphTone*> tones;
};

} // namespace

TEST(HarmonicOvertonesDetails, ClickInABarSetsItsAmplitudeAndFillsIt)
{
    Details d;
    ASSERT_EQ(d.tones.size(), 4);
    GraphTone* bar = d.tones[0];
    ASSERT_EQ(bar->height(), 104);
    // The amplitude is (102 - y) / 50: y 2 gives 2, y 52 gives 1 and y -48 gives 3. So the bar
    // itself covers 0 to 2, and positions above it reach higher. Results are held between 0.01 and
    // 100: y 120 would give -0.36 and y -9000 about 182.
    const std::pair<int, float> cases[] = {{2, 2.0f}, {52, 1.0f}, {102, 0.01f}, {120, 0.01f}, {-48, 3.0f}, {-9000, 100.0f}};
    for (const auto& [y, amplitude] : cases) {
        EditorTest::mouse(bar, QEvent::MouseButtonPress, QPointF(5, y), Qt::LeftButton, Qt::LeftButton);
        EXPECT_NEAR(d.definition->overtTones()[0].amplitude, amplitude, 1e-5f) << y;
    }
    // A drag with a button held sets it too; a move without one does not.
    EditorTest::mouse(bar, QEvent::MouseMove, QPointF(5, 52), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(d.definition->overtTones()[0].amplitude, 1.0f, 1e-5f);
    EditorTest::mouse(bar, QEvent::MouseMove, QPointF(5, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_NEAR(d.definition->overtTones()[0].amplitude, 1.0f, 1e-5f);

    // Amplitude 1 fills half of the inner 100 pixels, from y 52 to 101, in green.
    const QImage image = bar->grab().toImage();
    const int x = bar->width() / 2;
    EXPECT_EQ(image.pixelColor(x, 60), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(x, 53), QColor(0, 255, 0));
    EXPECT_NE(image.pixelColor(x, 50), QColor(0, 255, 0));
    // Column 0 belongs to the frame, which is dark while the bar has no focus.
    EXPECT_EQ(image.pixelColor(0, 30), QColor(50, 50, 50));
    EditorTest::mouse(bar, QEvent::MouseButtonPress, QPointF(5, 2), Qt::LeftButton, Qt::LeftButton);
    // Amplitude 2 fills the inner height up to the top, so y 3 is green now.
    EXPECT_EQ(bar->grab().toImage().pixelColor(x, 3), QColor(0, 255, 0));
    EditorTest::grabToPng(d.ui, "harmonic-overtones-details");
}

TEST(HarmonicOvertonesDetails, ArrowKeysNudgeAmplitudeAndPitchWithinTheLimits)
{
    Details d;
    GraphTone* bar = d.tones[1];
    const HarmonicOvertones::OvertonePerIndex start = d.definition->overtTones()[1];
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(bar, Qt::Key_Up);
    // Up multiplies the amplitude by 1.1 and Down divides by it; Right and Left do the same to the
    // multiple with 1.001. Opposite keys therefore cancel out, apart from rounding.
    EXPECT_NEAR(d.definition->overtTones()[1].amplitude, start.amplitude * 1.1f * 1.1f * 1.1f, 1e-5f);
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_NEAR(d.definition->overtTones()[1].amplitude, start.amplitude * 1.1f * 1.1f, 1e-5f);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_NEAR(d.definition->overtTones()[1].multiple, 2.0f / 1.001f, 1e-5f);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_NEAR(d.definition->overtTones()[1].multiple, 2.0f, 1e-5f);
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(d.definition->overtTones()[1].amplitude, 100.0f);
    // From 2 down to 0.01 takes about 5300 steps of 1.001, so 7000 presses go well past the limit
    // and must stop exactly on it.
    for (int i = 0; i < 7000; ++i)
        QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(d.definition->overtTones()[1].multiple, 0.01f);
}

TEST(HarmonicOvertonesDetails, OtherKeysGoOnToTheParent)
{
    Details d;
    GraphTone* bar = d.tones[0];
    struct Recorder : QObject
    {
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Counts presses alone, since keyClick also sends a release.
            if (event->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent*>(event)->key();
            // Returning false lets the parent handle the event as usual.
            return false;
        }
        QList<int> keys;
    } recorder;
    bar->parentWidget()->installEventFilter(&recorder);
    QTest::keyClick(bar, Qt::Key_X);
    QTest::keyClick(bar, Qt::Key_Up);
    // The bar accepts Up itself, so it does not reach the parent; X is passed on by Qt because the
    // bar leaves it unaccepted.
    EXPECT_EQ(recorder.keys, QList<int>{Qt::Key_X});
}

TEST(HarmonicOvertonesDetails, HoverGivesTheBarTheFocusAndItsWhiteFrame)
{
    Details d;
    d.ui.activateWindow();
    // hasFocus() is true only in the active window, so the window is made active before the bar
    // can take the focus.
    QApplication::setActiveWindow(&d.ui);
    GraphTone* bar = d.tones[2];
    // The event is built by hand with local, window and global positions, so the test does not
    // depend on where the real cursor is.
    QEnterEvent enter(QPointF(3, 3), bar->mapTo(&d.ui, QPointF(3, 3)), bar->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(bar, &enter);
    ASSERT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->grab().toImage().pixelColor(0, 30), QColor(255, 255, 255));
    EditorTest::grabToPng(d.ui, "harmonic-overtones-details-hover");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(bar->grab().toImage().pixelColor(0, 30), QColor(50, 50, 50));
}

TEST(HarmonicOvertonesDetails, BarsBeyondAShortenedListPaintAndChangeNothing)
{
    Details d;
    GraphTone* last = d.tones[3];
    // The list shrinks behind the editor's back. The bar for index 3 still exists but has no tone,
    // so the click and the key press must neither write past the end nor lengthen the list.
    d.definition->createHarmonicSeries(2, 1.0f, 0.5f, true);
    EXPECT_FALSE(last->hasTone());
    EditorTest::mouse(last, QEvent::MouseButtonPress, QPointF(5, 2), Qt::LeftButton, Qt::LeftButton);
    QTest::keyClick(last, Qt::Key_Up);
    EXPECT_EQ(d.definition->overtTones().size(), 2u);
    const QImage image = last->grab().toImage();
    EXPECT_NE(image.pixelColor(0, 30), QColor(50, 50, 50));
    // Switching tabs reloads the bars from the list.
    d.ui.tabs()->setCurrentIndex(0);
    d.ui.tabs()->setCurrentIndex(1);
    settle();
    // The bars are looked up afresh here, because those in d.tones have been replaced.
    EXPECT_EQ(bars(d.ui).size(), 2);
}

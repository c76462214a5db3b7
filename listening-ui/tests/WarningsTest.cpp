/*
 * Checks the warning widgets and the object that shows and removes them. checkNow, or a timer,
 * asks whether there is a long silence or an overload and creates or fades the matching widget. A
 * fading widget is let go at once but lives on until its deferred deletion, so the tests watch it
 * through a QPointer and run the deletions themselves. The environment variable that suppresses
 * warnings belongs to the whole process, so tests that need warnings clear it first.
 */
#include "Pictures.h"

#include <HearkenUI/LevelProblemWarnings.h>
#include <HearkenUI/OverloadWarningWidget.h>
#include <HearkenUI/SilenceWarningWidget.h>

#include <KorvTest/TraceCapture.h>
#include <Signalry/LevelProblemDetector.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace HearkenUI;
using HearkenUITest::assetPath;
using HearkenUITest::grabToPng;

namespace {

struct GeometryCase
{
    QSize parent;
    WarningWidget::Layout layout;
    QRect expected;
};

TEST(WarningWidget, PlacesItselfAtItsShareOfTheParent)
{
    // Center takes 60% of each side, the corners 35% by 60% with a 5% margin. The odd sizes pin
    // the rounding. For 999x333, Center fits a size rounded to nearest, 599.4 to 599 and 199.8 to
    // 200, and then centred: 400/2 = 200 and 133/2 = 66. TopLeft fits cutting off: 349.65 becomes
    // 349. TopRight starts at 600, one less than the mirrored 999 - 349 - 49 = 601.
    const std::vector<GeometryCase> cases = {
        {{1000, 500}, WarningWidget::Center, {200, 100, 600, 300}},
        {{1000, 500}, WarningWidget::TopLeft, {50, 25, 350, 300}},
        {{1000, 500}, WarningWidget::TopRight, {600, 25, 350, 300}},
        {{1001, 501}, WarningWidget::Center, {200, 100, 601, 301}},
        {{1001, 501}, WarningWidget::TopLeft, {50, 25, 350, 300}},
        {{999, 333}, WarningWidget::Center, {200, 66, 599, 200}},
        {{999, 333}, WarningWidget::TopLeft, {49, 16, 349, 199}},
        {{999, 333}, WarningWidget::TopRight, {600, 16, 349, 199}},
    };
    for (const GeometryCase& c : cases) {
        QWidget parent;
        parent.resize(c.parent);
        WarningWidget warning(&parent, QString(), QStringLiteral("text"), c.layout);
        // Nothing calls updateLayout here, so the constructor alone must have placed the widget.
        EXPECT_EQ(warning.geometry(), c.expected) << c.parent.width() << "x" << c.parent.height() << " layout " << c.layout;
    }
}

TEST(WarningWidget, FollowsTheParentOnlyWhenAskedAndKeepsPlaceForAnUnknownLayout)
{
    QWidget parent;
    parent.resize(1000, 500);
    WarningWidget warning(&parent, QString(), QStringLiteral("text"), WarningWidget::Center);
    parent.resize(500, 250);
    // Still the place for 1000x500: whoever owns the warning must call updateLayout after resizing
    // the parent.
    EXPECT_EQ(warning.geometry(), QRect(200, 100, 600, 300));
    warning.updateLayout();
    EXPECT_EQ(warning.geometry(), QRect(100, 50, 300, 150));

    // 7 is none of the layouts used here; updateLayout must then leave the geometry alone rather
    // than fall back to some other place.
    WarningWidget odd(&parent, QString(), QStringLiteral("text"), WarningWidget::Layout(7));
    const QRect before = odd.geometry();
    odd.updateLayout();
    EXPECT_EQ(odd.geometry(), before);
}

TEST(WarningWidget, EscapeAndKeypadEnterCloseItOnceAndReturnDoesNot)
{
    struct KeyCase
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // Enter on the keypad and Return on the main block are different keys in Qt, and only the
    // first closes the warning.
    const std::vector<KeyCase> cases = {
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::NoModifier, false},
        {Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const KeyCase& c : cases) {
        QWidget parent;
        parent.resize(400, 300);
        // On the heap, because a closed warning deletes itself; the QPointer turns null when that
        // happens. One that stays open is deleted with its parent.
        QPointer<WarningWidget> warning = new WarningWidget(&parent, QString(), QStringLiteral("text"), WarningWidget::Center);
        QSignalSpy finished(warning.data(), &WarningWidget::finished);
        QTest::keyClick(warning.data(), c.key, c.modifiers);
        // Deferred deletions wait for an event loop, and none is running here, so they are sent by
        // hand. No waiting is needed: a warning closed by key goes without a fade.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(finished.count(), c.closes ? 1 : 0) << c.key;
        EXPECT_EQ(warning.isNull(), c.closes) << c.key;
    }
}

TEST(WarningWidget, TheContinueButtonClosesItOnce)
{
    QWidget parent;
    parent.resize(800, 500);
    QPointer<WarningWidget> warning = new WarningWidget(
        &parent, assetPath("icons/silence.svg"), QStringLiteral("<center><p>Clicks heard</p></center>"), WarningWidget::Center);
    // The button is not there by default; without this call the search below would find none.
    warning->addContinueButton();
    grabToPng(parent, QStringLiteral("warning-continue"));
    QSignalSpy finished(warning.data(), &WarningWidget::finished);
    auto* button = warning->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Continue"));
    button->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(warning.isNull());
}

TEST(WarningWidget, TheLoudnessWarningsShowTheirTexts)
{
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("background: #202830; color: white;"));
    parent.resize(900, 500);
    // Both warnings are declared after their parent and so destroyed before it. The other way
    // round the parent would try to delete objects on the stack.
    OverloadWarningWidget overload(&parent, assetPath("icons/overload.svg"), WarningWidget::TopLeft);
    SilenceWarningWidget silence(&parent, assetPath("icons/silence.svg"), WarningWidget::TopRight);
    grabToPng(parent, QStringLiteral("warnings-overload-and-silence"));
    auto* text = overload.findChild<QTextEdit*>(QStringLiteral("signaloverload"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Signal level too high!")));
    // Both kinds give their text edit the same object name, so the search has to start at the
    // widget and not at the shared parent.
    auto* silenceText = silence.findChild<QTextEdit*>(QStringLiteral("signaloverload"));
    ASSERT_NE(silenceText, nullptr);
    EXPECT_TRUE(silenceText->toPlainText().contains(QStringLiteral("Check microphone and sound card settings")));

    SilenceWarningWidget noIcon(&parent, QString(), WarningWidget::Center);
    // With an empty icon path and no continue button the warning holds no button of any kind.
    EXPECT_EQ(noIcon.findChildren<QAbstractButton*>().size(), 0);
}

// The detector's state set by the test: the real detector cannot be silent and overloaded at once.
class StubbedWarnings : public LevelProblemWarnings
{
public:
    using LevelProblemWarnings::LevelProblemWarnings;
    // The tests set these two before checkNow, which reads them through the overrides below.
    bool silence = false;
    bool overload = false;

protected:
    bool isLongSilence() const override { return silence; }
    bool isOverload() const override { return overload; }
};

class LevelProblemWarningsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("KORVALE_IGNORE_LEVEL_PROBLEMS");
        parent.resize(800, 400);
        // A child counts as visible only when its parent is shown, and the tests check isVisible.
        parent.show();
        // The overrides answer in its place, but without a detector the checks would meet the case
        // of a missing one.
        warnings.setLevelProblemDetector(std::make_shared<Signalry::LevelProblemDetector>());
    }
    // Clears the variable even when a test has set it and failed, so that later tests are not
    // affected.
    void TearDown() override { qunsetenv("KORVALE_IGNORE_LEVEL_PROBLEMS"); }

    // Lets the fades run out and the deletions happen, for a loaded machine too.
    static bool gone(const QPointer<WarningWidget>& widget)
    {
        // Waits 100 times 30 ms at most, about three seconds, and stops as soon as the widget is
        // gone.
        for (int i = 0; i < 100 && widget; ++i) {
            QTest::qWait(30);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return widget.isNull();
    }

    QWidget parent;
    // Must stay below parent: members are destroyed in reverse order, so this object goes while
    // its parent widget still exists.
    StubbedWarnings warnings{assetPath("icons/overload.svg"), assetPath("icons/silence.svg"), WarningWidget::Center, &parent};
};

TEST_F(LevelProblemWarningsTest, ALongSilenceShowsOneWarningThatFadesWhenSoundReturns)
{
    warnings.silence = true;
    warnings.checkNow();
    QPointer<WarningWidget> first = warnings.silenceWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Checks repeated while the silence lasts must keep the same widget and not stack new ones.
    for (int i = 0; i < 5; ++i)
        warnings.checkNow();
    EXPECT_EQ(warnings.silenceWidget(), first.data());
    EXPECT_EQ(parent.findChildren<WarningWidget*>().size(), 1);

    warnings.silence = false;
    warnings.checkNow();
    // The pointer is null as soon as the fade begins, while the widget itself is still there,
    // hence the wait on the QPointer.
    EXPECT_EQ(warnings.silenceWidget(), nullptr);
    EXPECT_TRUE(gone(first));
}

TEST_F(LevelProblemWarningsTest, SilenceAndOverloadTogetherShowBothWithOverloadOnTop)
{
    warnings.silence = true;
    warnings.overload = true;
    warnings.checkNow();
    ASSERT_NE(warnings.silenceWidget(), nullptr);
    ASSERT_NE(warnings.overloadWidget(), nullptr);
    const QObjectList& children = parent.children();
    // Qt paints later children over earlier ones, so the higher index is the one in front.
    EXPECT_GT(children.indexOf(warnings.overloadWidget()), children.indexOf(warnings.silenceWidget()));
    EXPECT_NE(dynamic_cast<OverloadWarningWidget*>(warnings.overloadWidget()), nullptr);
    grabToPng(parent, QStringLiteral("warnings-both"));
}

TEST_F(LevelProblemWarningsTest, AWarningClosedByItsKeysComesBackAtTheNextTickWhileTheConditionLasts)
{
    warnings.overload = true;
    warnings.checkNow();
    QPointer<WarningWidget> first = warnings.overloadWidget();
    ASSERT_NE(first, nullptr);
    QTest::keyClick(first.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(warnings.overloadWidget(), nullptr);
    // Nothing is shown at this point, so this must not reach for the deleted widget.
    warnings.updateLayout();
    // Closing a warning does not silence it: the overload still holds, so the next check makes a
    // new one.
    warnings.checkNow();
    EXPECT_NE(warnings.overloadWidget(), nullptr);
}

TEST_F(LevelProblemWarningsTest, DisablingFadesBothAndEnablingShowsWhatIsDueAtTheNextTick)
{
    warnings.silence = true;
    warnings.overload = true;
    warnings.checkNow();
    QPointer<WarningWidget> silence = warnings.silenceWidget();
    QPointer<WarningWidget> overload = warnings.overloadWidget();
    warnings.setEnabled(false);
    EXPECT_EQ(warnings.silenceWidget(), nullptr);
    EXPECT_EQ(warnings.overloadWidget(), nullptr);
    // The silence still holds, but a check while disabled must not create anything.
    warnings.checkNow();
    EXPECT_EQ(warnings.silenceWidget(), nullptr);
    EXPECT_TRUE(gone(silence));
    EXPECT_TRUE(gone(overload));

    warnings.setEnabled(true);
    // Enabling shows nothing by itself; that is left to the next check.
    EXPECT_EQ(warnings.silenceWidget(), nullptr);
    warnings.checkNow();
    EXPECT_NE(warnings.silenceWidget(), nullptr);
    EXPECT_NE(warnings.overloadWidget(), nullptr);
}

TEST_F(LevelProblemWarningsTest, TheEnvironmentVariableSuppressesNewWarningsButKeepsShownOnes)
{
    warnings.silence = true;
    warnings.checkNow();
    QPointer<WarningWidget> shown = warnings.silenceWidget();
    qputenv("KORVALE_IGNORE_LEVEL_PROBLEMS", "");
    warnings.silence = false;
    warnings.overload = true;
    // With the variable set the check changes nothing: the shown warning stays although the
    // silence is over, and the overload gets none.
    warnings.checkNow();
    EXPECT_EQ(warnings.silenceWidget(), shown.data());
    EXPECT_EQ(warnings.overloadWidget(), nullptr);

    KorvTest::TraceCapture traces;
    warnings.setLevelProblemDetector(nullptr);
    // Twenty seconds back is past the grace period, so the missing detector would be traced now if
    // the variable did not suppress that too.
    warnings.setCreationTime(Basalt::TimeStamp::fromSecondsD(Basalt::TimeStamp::currentTime().toSecondsD() - 20.0));
    warnings.checkNow();
    EXPECT_EQ(traces.count(Basalt::Trace::Error, "No level problem detector"), 0);
}

TEST_F(LevelProblemWarningsTest, AWarningDeletedWithItsParentIsNotTouchedAgain)
{
    // On the heap so that it can be deleted while own, which holds on to it, still lives.
    auto* host = new QWidget(&parent);
    host->resize(300, 200);
    StubbedWarnings own(QString(), QString(), WarningWidget::TopLeft, host);
    own.setLevelProblemDetector(std::make_shared<Signalry::LevelProblemDetector>());
    own.silence = true;
    own.checkNow();
    ASSERT_NE(own.silenceWidget(), nullptr);
    // Deletes the warning too, as a child of host. The calls that follow run with both gone, and
    // the last check shows nothing although the silence still holds.
    delete host;
    EXPECT_EQ(own.silenceWidget(), nullptr);
    own.updateLayout();
    own.setEnabled(false);
    own.setEnabled(true);
    own.checkNow();
    EXPECT_EQ(own.silenceWidget(), nullptr);
}

TEST(LevelProblemWarnings, WithoutADetectorTheErrorIsTracedOnceAfterTheGrace)
{
    qunsetenv("KORVALE_IGNORE_LEVEL_PROBLEMS");
    QWidget parent;
    parent.resize(400, 300);
    KorvTest::TraceCapture traces;
    LevelProblemWarnings warnings(QString(), QString(), WarningWidget::Center, &parent);
    const QByteArray text = "LevelProblemWarnings::check # No level problem detector, the loudness warnings will not be shown";
    const double now = Basalt::TimeStamp::currentTime().toSecondsD();

    // Moves the creation time back instead of waiting. At 9.5 seconds the grace still runs, at
    // 10.2 it is over. The time the test takes adds to the age, and 9.5 leaves some room for that.
    warnings.setCreationTime(Basalt::TimeStamp::fromSecondsD(now - 9.5));
    warnings.checkNow();
    EXPECT_EQ(traces.count(Basalt::Trace::Error, text), 0);

    warnings.setCreationTime(Basalt::TimeStamp::fromSecondsD(now - 10.2));
    warnings.checkNow();
    warnings.checkNow();
    EXPECT_EQ(traces.count(Basalt::Trace::Error, text), 1);

    warnings.setLevelProblemDetector(std::make_shared<Signalry::LevelProblemDetector>());
    warnings.checkNow();
    // Taking a detector away again does not bring the error back: it is traced once in the
    // object's life, not once per loss.
    warnings.setLevelProblemDetector(nullptr);
    warnings.checkNow();
    EXPECT_EQ(traces.count(Basalt::Trace::Error, text), 1);
    EXPECT_TRUE(parent.findChildren<WarningWidget*>().isEmpty());
}

TEST(LevelProblemWarnings, TheRealDetectorsSilenceShowsTheWarningFromTheTimer)
{
    qunsetenv("KORVALE_IGNORE_LEVEL_PROBLEMS");
    QWidget parent;
    parent.resize(400, 300);
    auto detector = std::make_shared<Signalry::LevelProblemDetector>();
    detector->setSampleRate(8000.0f);
    // Eleven seconds of zeros, processed before the detector is handed over, so the silence is
    // already long when the first check comes.
    const std::vector<float> quiet(8000 * 11, 0.0f);
    detector->process(quiet.data(), int(quiet.size()));
    LevelProblemWarnings warnings(QString(), assetPath("icons/silence.svg"), WarningWidget::Center, &parent);
    warnings.setLevelProblemDetector(detector);
    // Handing over the detector does not run a check itself. The warning must then come from the
    // timer, as checkNow is not called in this test.
    EXPECT_EQ(warnings.silenceWidget(), nullptr);
    EXPECT_TRUE(HearkenUITest::waitFor([&] { return warnings.silenceWidget() != nullptr; }));
    EXPECT_EQ(warnings.overloadWidget(), nullptr);
}

} // namespace

/*
 * Checks the tuning meter from outside: estimates go in through a detector, and the tests read
 * back the history, displays, layout and warnings. An estimate first waits in a mailbox; the
 * tuner's timer or a call to deliverPendingEstimates moves it into the history. Several tests make
 * that call themselves so as not to depend on timing. Layout tests resize the tuner and let events
 * run before they look at the result.
 */
#include "Pictures.h"
#include <HearkenTest/SyntheticTone.h>

#include <HearkenUI/HeadStockDisplay.h>
#include <HearkenUI/PitchErrorHistoryGraph.h>
#include <HearkenUI/PitchNameDisplay.h>
#include <HearkenUI/PitchOffsetDisplay.h>
#include <HearkenUI/TuningAccuracyChromatic.h>
#include <HearkenUI/TuningAccuracyFixedNotes.h>
#include <HearkenUI/TuningMeter.h>

#include <Hearken/HearkenBase.h>
#include <Hearken/PitchDetector.h>
#include <Hearken/PitchHistoryMonophonic.h>
#include <KorvTest/TraceCapture.h>
#include <Signalry/LevelProblemDetector.h>
#include <Widgetry/DottedSlider.h>
#include <Widgetry/FitTextLabel.h>

#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace HearkenUI;
using HearkenUITest::assetPath;
using HearkenUITest::grabToPng;

namespace {

// A detector that delivers what the test hands it.
class TestDetector : public Hearken::HearkenBase
{
public:
    bool prepare(float) override { return true; }
    void process(const float*, int) override { }
    float sampleRate() const override { return 44100.0f; }
    void send(float frequency)
    {
        Hearken::PitchEstimate e;
        e.frequency = frequency;
        // A positive frequency goes out with confidence 0.9, anything else with none.
        e.confidence = frequency > 0 ? 0.9f : 0.0f;
        deliver(e);
    }
};


// The defaults give a tuner with no accuracy model passed in, no head stock, no graph and no icon,
// so each test names just the parts it needs. The reference starts at 440 Hz.
std::unique_ptr<TuningMeter> makeTuner(std::shared_ptr<TuningAccuracy> accuracy = nullptr,
                                       const QString& headStock = QString(), bool withGraph = false,
                                       const QString& icon = QString())
{
    auto tuner = std::make_unique<TuningMeter>(440.0f, std::move(accuracy), headStock, assetPath("icons/overload.svg"),
                                               assetPath("icons/silence.svg"), nullptr, icon, withGraph);
    // Style sheets write the scope operator as two hyphens, so the first rule matches
    // HearkenUI::TuningMeter.
    tuner->setStyleSheet(QStringLiteral("HearkenUI--TuningMeter { background: #16181c; } * { color: #d8d8dc; }"
                                        "#referencePitchBackground { background: #23262d; }"));
    return tuner;
}

TEST(Tuner, ListensOnceToADetectorAndLetsGoWhenDestroyed)
{
    auto detector = std::make_shared<TestDetector>();
    auto tuner = makeTuner();
    tuner->setHearken(detector);
    // Setting the same detector again must not add a second listener, or one estimate would arrive
    // twice.
    tuner->setHearken(detector);
    EXPECT_EQ(detector->pitchListenerCount(), 1);

    detector->send(440.0f);
    tuner->deliverPendingEstimates();
    ASSERT_EQ(tuner->history()->size(), 1u);
    EXPECT_FLOAT_EQ(tuner->history()->back().frequency, 440.0f);
    // The test detector sets no time stamp, so this value does not come from the test.
    EXPECT_FALSE(tuner->history()->back().timeStamp.isZero());

    // The detector is shared and outlives the tuner, so a listener left behind would point to a
    // destroyed object.
    tuner.reset();
    EXPECT_EQ(detector->pitchListenerCount(), 0);
}

TEST(Tuner, EstimatesReachTheHistoryFromTheTimerAndAFullMailboxDropsTheNewest)
{
    auto detector = std::make_shared<TestDetector>();
    auto tuner = makeTuner();
    tuner->setHearken(detector);
    detector->send(440.0f);
    // No call to deliverPendingEstimates here: the tuner has to fetch the estimate by itself.
    EXPECT_TRUE(HearkenUITest::waitFor([&] { return tuner->history()->size() == 1; }));

    // The loop never returns to the event loop, so the timer cannot empty the mailbox between two
    // sends.
    for (int i = 0; i < 300; ++i)
        detector->send(100.0f + float(i));
    tuner->deliverPendingEstimates();
    // The mailbox holds 256 estimates: 100 to 355 Hz get in, 356 to 399 Hz are dropped. With the
    // 440 Hz from before that makes 257, and 355 Hz is the last.
    EXPECT_EQ(tuner->history()->size(), 257u);
    EXPECT_FLOAT_EQ(tuner->history()->back().frequency, 355.0f);
}

TEST(Tuner, ATaskPostedBeforeDestructionDoesNothing)
{
    auto detector = std::make_shared<TestDetector>();
    auto tuner = makeTuner();
    tuner->setHearken(detector);
    // This second owner keeps the history alive, so that it can still be read once the tuner is
    // gone.
    const std::shared_ptr<Hearken::PitchHistoryMonophonic> history = tuner->history();
    detector->send(440.0f);
    tuner.reset();
    // Runs the event loop long enough for work left pending at the destruction to show itself.
    // Such work must find nothing to do, and the later send must find no listener.
    QTest::qWait(40);
    detector->send(440.0f);
    EXPECT_TRUE(history->isEmpty());
}

TEST(Tuner, AnInactiveTunerDropsEstimatesAndAnEmptyDetectorIsTraced)
{
    auto detector = std::make_shared<TestDetector>();
    auto tuner = makeTuner();
    tuner->setHearken(detector);
    tuner->setTuningActive(false);
    detector->send(440.0f);
    tuner->deliverPendingEstimates();
    EXPECT_TRUE(tuner->history()->isEmpty());
    tuner->setTuningActive(true);
    detector->send(440.0f);
    tuner->deliverPendingEstimates();
    // One, not two: the estimate sent while the tuner was inactive was dropped, not kept for
    // later.
    EXPECT_EQ(tuner->history()->size(), 1u);

    KorvTest::TraceCapture traces;
    // A null detector is traced as an error but still takes effect: the tuner leaves the old
    // detector, so the 330 Hz below never reaches the history.
    tuner->setHearken(nullptr);
    EXPECT_EQ(traces.count(Basalt::Trace::Error, "TuningMeter::setHearken #"), 1);
    EXPECT_EQ(detector->pitchListenerCount(), 0);
    detector->send(330.0f);
    tuner->deliverPendingEstimates();
    EXPECT_EQ(tuner->history()->size(), 1u);
}

TEST(Tuner, TheSliderSetsTheReference)
{
    // Head stock and graph are both asked for, so that all the displays checked at the end exist.
    auto tuner = makeTuner(nullptr, assetPath("headstocks/ukulele"), true);
    auto* slider = tuner->findChild<Widgetry::DottedSlider*>();
    auto* label = tuner->findChild<Widgetry::FitTextLabel*>();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("A4 = 440.0 Hz"));
    EXPECT_FLOAT_EQ(slider->minimum(), 440.0f);
    EXPECT_FLOAT_EQ(slider->maximum(), 443.0f);
    EXPECT_EQ(slider->dotValues().size(), 4u);

    QSignalSpy changed(tuner.get(), &TuningMeter::a4ReferenceHzChanged);
    slider->setValue(442.0f);
    EXPECT_EQ(label->text(), QStringLiteral("A4 = 442.0 Hz"));
    // ASSERT rather than EXPECT, because front() on an empty list is undefined.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FLOAT_EQ(changed.front().front().toFloat(), 442.0f);
    // Each display is asked for itself: one that missed the change would still be working with 440
    // Hz.
    EXPECT_FLOAT_EQ(tuner->findChild<PitchOffsetDisplay*>()->a4RefHz(), 442.0f);
    EXPECT_FLOAT_EQ(tuner->findChild<PitchNameDisplay*>()->a4RefHz(), 442.0f);
    EXPECT_FLOAT_EQ(tuner->findChild<PitchErrorHistoryGraph*>()->a4RefHz(), 442.0f);
    EXPECT_FLOAT_EQ(tuner->findChild<HeadStockDisplay*>()->a4RefHz(), 442.0f);
}

TEST(Tuner, TurnsUprightOnlyWhenItsShapeChanges)
{
    auto tuner = makeTuner(nullptr, QString(), true);
    auto* grid = qobject_cast<QGridLayout*>(tuner->layout());
    ASSERT_NE(grid, nullptr);
    auto* gauge = tuner->findChild<PitchOffsetDisplay*>();
    auto* name = tuner->findChild<PitchNameDisplay*>();
    // Gives row, column, row span and column span. A widget that is not in the grid has index -1,
    // which leaves the four zeros as they are, and no expected position here is all zeros.
    auto position = [&](QWidget* widget) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        return std::vector<int>{row, column, rowSpan, columnSpan};
    };
    EXPECT_TRUE(tuner->isLandscape());
    EXPECT_EQ(position(gauge), (std::vector<int>{1, 0, 1, 1}));
    EXPECT_EQ(position(name), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(grid->columnStretch(0), 60);
    EXPECT_EQ(grid->columnStretch(1), 25);

    struct Step
    {
        QSize size;
        bool landscape;
    };
    // The steps run in order on one tuner, so each starts from the shape the last one left. The
    // square 500x500 follows an upright size and leaves the tuner upright.
    const std::vector<Step> steps = {{{800, 400}, true}, {{400, 800}, false}, {{400, 700}, false}, {{500, 500}, false},
                                     {{900, 500}, true}};
    for (const Step& step : steps) {
        tuner->resize(step.size);
        // Qt holds back the resize event of a hidden widget until it is shown, so without this the
        // first step would not be seen.
        tuner->show();
        QApplication::processEvents();
        EXPECT_EQ(tuner->isLandscape(), step.landscape) << step.size.width() << "x" << step.size.height();
    }
    tuner->resize(400, 800);
    QApplication::processEvents();
    // Upright, the gauge takes both columns and the name moves to the row below it, also over
    // both.
    EXPECT_EQ(position(gauge), (std::vector<int>{1, 0, 1, 2}));
    EXPECT_EQ(position(name), (std::vector<int>{2, 0, 1, 2}));
    tuner->resize(900, 500);
    QApplication::processEvents();
    // A grid layout never gives up rows it once had, and an empty row with a stretch still takes
    // space. So the stretch must go back to zero on the return to landscape.
    EXPECT_EQ(grid->rowStretch(3), 0) << "the portrait rows are let go";
    EXPECT_EQ(position(gauge), (std::vector<int>{1, 0, 1, 1}));
}

TEST(Tuner, AFixedNotesTunerWithAHeadStockPutsItInTheFirstColumn)
{
    // The keys 67, 60, 64 and 69 are G4, C4, E4 and A4, in string order rather than sorted.
    auto tuner = makeTuner(std::make_shared<TuningAccuracyFixedNotes>(67, 60, 64, 69), assetPath("headstocks/ukulele"));
    auto* grid = qobject_cast<QGridLayout*>(tuner->layout());
    auto* headStock = tuner->findChild<HeadStockDisplay*>();
    ASSERT_NE(headStock, nullptr);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(headStock), &row, &column, &rowSpan, &columnSpan);
    // Row 1, first column, over two rows: the head stock stands beside the rows of the other
    // displays.
    EXPECT_EQ(std::vector<int>({row, column, rowSpan, columnSpan}), std::vector<int>({1, 0, 2, 1}));
    EXPECT_EQ(grid->columnStretch(0), 20);

    // Here the tuner has a head stock but no list of notes that could be matched to its strings.
    // 392 Hz is G4, so there is a pitch to show, and painting must still give a picture.
    auto chromaticWithHeadStock = makeTuner(nullptr, assetPath("headstocks/ukulele"));
    auto detector = std::make_shared<TestDetector>();
    chromaticWithHeadStock->setHearken(detector);
    chromaticWithHeadStock->resize(700, 400);
    detector->send(392.0f);
    chromaticWithHeadStock->deliverPendingEstimates();
    EXPECT_FALSE(grabToPng(*chromaticWithHeadStock, QStringLiteral("tuner-head-stock-without-fixed-notes")).isNull());
}

TEST(Tuner, ALongSilenceShowsItsWarningOverThePanel)
{
    // The variable suppresses new warnings, so a value inherited from the shell would make this
    // test fail.
    qunsetenv("KORVALE_IGNORE_LEVEL_PROBLEMS");
    auto tuner = makeTuner(nullptr, QString(), true);
    tuner->resize(800, 500);
    tuner->show();
    auto levels = std::make_shared<Signalry::LevelProblemDetector>();
    levels->setSampleRate(8000.0f);
    // Eleven seconds of zeros at 8000 Hz, 88000 samples, fed at once so that the test need not
    // wait for a real silence.
    const std::vector<float> quiet(8000 * 11, 0.0f);
    levels->process(quiet.data(), int(quiet.size()));
    tuner->setLevelProblemDetector(levels);
    tuner->warnings().checkNow();
    WarningWidget* warning = tuner->warnings().silenceWidget();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->parent(), tuner.get());
    // A fifth of the panel is left free on each side: 800x500 gives margins of 160 and 100 and a
    // size of 480x300.
    EXPECT_EQ(warning->geometry(), QRect(160, 100, 480, 300));
    tuner->resize(1000, 600);
    QApplication::processEvents();
    // A warning does not follow its parent by itself, so the tuner has to place it again when
    // resized.
    EXPECT_EQ(warning->geometry(), QRect(200, 120, 600, 360));
    grabToPng(*tuner, QStringLiteral("tuner-silence-warning"));
}

TEST(Tuner, WithoutADetectorNothingIsShown)
{
    auto tuner = makeTuner();
    tuner->resize(600, 300);
    grabToPng(*tuner, QStringLiteral("tuner-without-detector"));
    EXPECT_TRUE(tuner->history()->isEmpty());
    // Without a pitch the needle's angle is a value far outside a full turn, which no real offset
    // should give.
    EXPECT_LT(tuner->findChild<PitchOffsetDisplay*>()->needleAngle(), -500.0f);
    EXPECT_TRUE(tuner->findChild<PitchNameDisplay*>()->noteName().isEmpty());
}

TEST(Tuner, FollowsARealDetectorHearingASlightlySharpString)
{
    auto detector = std::make_shared<Hearken::PitchDetector>(60.0f, 1200.0f);
    ASSERT_TRUE(detector->prepare(44100.0f));
    auto tuner = makeTuner(std::make_shared<TuningAccuracyFixedNotes>(67, 60, 64, 69), assetPath("headstocks/ukulele"),
                           true, assetPath("headstocks/ukulele-core.svg"));
    tuner->setHearken(detector);
    tuner->resize(900, 520);
    tuner->show();

    // The C string, a little sharp: 265 Hz is +0.2 semitone over C4.
    HearkenTest::SyntheticTone tone;
    tone.frequency = 265.0f;
    tone.harmonics = {1.0f, 0.5f, 0.3f, 0.2f};
    tone.vibratoCents = 0.0f;
    tone.noiseLevel = 0.001f;
    const std::vector<float> samples = tone.render(44100.0f, 1.0);
    // Delivers after each block, so that the estimates do not pile up in the mailbox. A tail
    // shorter than 512 samples is not fed.
    for (size_t at = 0; at + 512 <= samples.size(); at += 512) {
        detector->process(samples.data() + at, 512);
        tuner->deliverPendingEstimates();
    }
    ASSERT_GT(tuner->history()->size(), 5u);
    EXPECT_NEAR(tuner->history()->back().frequency, 265.0f, 2.0f);
    grabToPng(*tuner, QStringLiteral("tuner-ukulele-c-sharp-of-pitch"));
    auto* name = tuner->findChild<PitchNameDisplay*>();
    EXPECT_EQ(name->noteName(), QStringLiteral("C"));
    // 265 Hz is 0.22 semitone above C4 at 261.63 Hz, so the band from 0.1 to 0.3 leaves room for
    // the detector's error. A sharp note turns the needle to the positive side.
    EXPECT_NEAR(name->offset(), 0.2f, 0.1f);
    EXPECT_GT(tuner->findChild<PitchOffsetDisplay*>()->needleAngle(), 0.1f);

    tuner->resize(420, 800);
    QApplication::processEvents();
    grabToPng(*tuner, QStringLiteral("tuner-ukulele-upright"));
}

} // namespace

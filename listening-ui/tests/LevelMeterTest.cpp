/*
 * Checks a level meter widget against modules fed with known samples. Most tests build a module
 * that has already processed one block, wrap it in a widget, call getLevels to poll it, and then
 * read decibels, count signals or probe pixels of a grabbed picture. Polling is a separate step:
 * until getLevels runs, the widget reports its floor value whatever the module holds. The last
 * test goes through the widget's own factory instead, so it needs a running graph and has to wait
 * for the modules to be added.
 */
#include <AudioweaveTest/GraphTestSupport.h>
#include "Pictures.h"

#include <HearkenUI/ModuleLevelMeterWidget.h>

#include <Audioweave/ModuleLevelMeter.h>
#include <KorvTest/TraceCapture.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HearkenUI;
using HearkenUITest::grabToPng;
using HearkenUITest::near;
using Ranges = std::vector<ModuleLevelMeterWidget::ColorRange>;

namespace {

// The groove colour is far from the four range colours below, so a probe with the tolerance of
// near can tell an unlit part of a bar from a lit one.
const QColor kGroove(40, 40, 48);
const QColor kGrey(100, 100, 100);
const QColor kGreen(130, 211, 152);
const QColor kOrange(255, 155, 0);
const QColor kRed(255, 0, 0);

// Inverse of the decibel conversion for amplitudes: -20 dB gives 0.1, and -6.0206 dB gives 0.5.
float fromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// A meter module holding the given peak levels, one per channel, as the audio thread leaves them.
std::shared_ptr<Audioweave::ModuleLevelMeter> moduleWithLevels(const std::vector<float>& levels)
{
    auto module = std::make_shared<Audioweave::ModuleLevelMeter>();
    int inputs = int(levels.size());
    int outputs = 0;
    EXPECT_TRUE(module->prepare(inputs, outputs));
    // process takes pointers to mutable floats, so the const input is copied. The pointers stay
    // valid because samples is not resized after they are taken.
    std::vector<float> samples = levels;
    std::vector<float*> in;
    for (float& s : samples)
        in.push_back(&s);
    // A block of one frame makes each channel's peak equal to its single sample. With zero outputs
    // there is no output buffer to pass.
    module->process(in.data(), nullptr, 1, Audioweave::CallbackTime{});
    return module;
}

TEST(LevelMeter, ConvertsLevelsToDecibelsWithItsFloor)
{
    struct Case
    {
        float level;
        float db;
    };
    // The floor replaces tiny levels rather than clamping the result: 1e-6 still converts to -120
    // dB, while 1e-7 and zero both come out as -100 dB. The order of decibel values is therefore
    // not kept near the floor.
    const std::vector<Case> cases = {{1e-6f, -120.0f}, {1e-7f, -100.0f}, {0.0f, -100.0f}, {1.0f, 0.0f}, {0.5f, -6.0206f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ModuleLevelMeterWidget::levelToDb(c.level), c.db, 1e-3) << c.level;
    // NaN passes through the conversion instead of turning into the floor value; barLength is what
    // maps it to an empty bar.
    EXPECT_TRUE(std::isnan(ModuleLevelMeterWidget::levelToDb(std::numeric_limits<float>::quiet_NaN())));

    ModuleLevelMeterWidget meter(moduleWithLevels({0.5f}), {}, ModuleLevelMeterWidget::Vertical,
                                 ModuleLevelMeterWidget::Plain);
    EXPECT_FLOAT_EQ(meter.channelLevelDB(0), -100.0f) << "nothing polled yet";
    meter.getLevels();
    EXPECT_NEAR(meter.channelLevelDB(0), -6.0206f, 1e-3);
    // The module has one channel, so 1 and -1 are both out of range and answer with the floor
    // instead of failing.
    EXPECT_FLOAT_EQ(meter.channelLevelDB(1), -100.0f);
    EXPECT_FLOAT_EQ(meter.channelLevelDB(-1), -100.0f);
}

TEST(LevelMeter, ColoursFollowTheFirstRangeAboveTheLevel)
{
    const Ranges defaults = ModuleLevelMeterWidget::defaultPitchTrackingColorRanges();
    ASSERT_EQ(defaults.size(), 5u);
    struct Case
    {
        float db;
        QColor color;
    };
    // A range's upper limit is exclusive: -25.01 dB is still grey, but exactly -25 dB already
    // belongs to the green range. Levels above 0 dB keep the last colour.
    const std::vector<Case> cases = {{-80.0f, kGrey}, {-25.01f, kGrey}, {-25.0f, kGreen}, {-8.0f, kOrange},
                                     {-3.0f, kRed},   {-0.5f, kRed},    {6.0f, kRed}};
    for (const Case& c : cases)
        EXPECT_EQ(ModuleLevelMeterWidget::rangeColor(defaults, c.db), c.color) << c.db;
    // Without ranges the colour falls back to opaque white.
    EXPECT_EQ(ModuleLevelMeterWidget::rangeColor({}, -10.0f), QColor(255, 255, 255, 255));

    // Full scale fills the bar and louder levels do not overshoot it. Half the length at -25 dB
    // fits a linear scale that starts at -50 dB, which leaves -60 dB with no bar at all.
    EXPECT_FLOAT_EQ(ModuleLevelMeterWidget::barLength(0.0f, 400.0f), 400.0f);
    EXPECT_FLOAT_EQ(ModuleLevelMeterWidget::barLength(12.0f, 400.0f), 400.0f);
    EXPECT_FLOAT_EQ(ModuleLevelMeterWidget::barLength(-25.0f, 400.0f), 200.0f);
    EXPECT_FLOAT_EQ(ModuleLevelMeterWidget::barLength(-60.0f, 400.0f), 0.0f);
    EXPECT_FLOAT_EQ(ModuleLevelMeterWidget::barLength(std::numeric_limits<float>::quiet_NaN(), 400.0f), 0.0f);
}

// Four channels at 0, -8, -25 (a hair above) and -60 dB.
class LevelMeterBars : public ::testing::TestWithParam<ModuleLevelMeterWidget::Direction>
{
protected:
    // The third level stays off exactly -25 dB because the trip to a linear level and back may
    // round to just below the limit, where the colour is grey instead of green.
    const std::vector<float> dbs{0.0f, -8.0f, -24.99f, -60.0f};
    // Expected colour near each bar's tip, by the same index as dbs. The last channel has no lit
    // part, so its entry is the groove.
    const std::vector<QColor> colours{kRed, kOrange, kGreen, kGroove};
};

// Runs once per direction. The long side is 400 pixels in both cases and the four channels share
// the 200 pixels of the short side, so the same distances can be probed after swapping the axes.
TEST_P(LevelMeterBars, BarsReachTheirLevelInTheirRangesColour)
{
    const bool vertical = GetParam() == ModuleLevelMeterWidget::Vertical;
    std::vector<float> levels;
    for (float db : dbs)
        levels.push_back(fromDb(db));
    ModuleLevelMeterWidget meter(moduleWithLevels(levels), ModuleLevelMeterWidget::defaultPitchTrackingColorRanges(),
                                 GetParam(), ModuleLevelMeterWidget::Rounded);
    meter.setProperty("groove_color", kGroove);
    meter.setBarRadius(1.0);
    meter.setStyleSheet(QStringLiteral("background: #16181c;"));
    meter.resize(vertical ? QSize(200, 400) : QSize(400, 200));
    QSignalSpy newLevels(&meter, &ModuleLevelMeterWidget::newLevels);
    meter.getLevels();
    // A second poll of the same module finds equal levels, so the signal count must stay at one.
    meter.getLevels();
    EXPECT_EQ(newLevels.count(), 1) << "unchanged levels are not news";
    const QImage image = grabToPng(meter, vertical ? QStringLiteral("level-meter-vertical") : QStringLiteral("level-meter-horizontal"));

    for (size_t i = 0; i < dbs.size(); ++i) {
        // Each channel gets 200 / 4 = 50 pixels, which puts the bar centres at 25, 75, 125 and
        // 175.
        const int across = int(i) * 50 + 25;
        const int length = int(ModuleLevelMeterWidget::barLength(dbs[i], 400.0f));
        // Along the bar from its foot: just inside its tip, and just beyond it.
        auto at = [&](int along) {
            // Image rows count downwards while a vertical bar grows upwards, so its foot is row
            // 399. A horizontal bar starts at column 0.
            return vertical ? QColor(image.pixel(across, 399 - along)) : QColor(image.pixel(along, across));
        };
        if (length > 0) {
            // Six pixels either side of the tip keep clear of rounding and antialiasing. For
            // -24.99 dB the length is 200, so 194 must be green and 206 must be groove.
            EXPECT_TRUE(near(at(length - 6), colours[i])) << i << " " << at(length - 6).name().toStdString();
        } else {
            EXPECT_TRUE(near(at(20), kGroove)) << i;
        }
        // A full bar of 400 pixels has nothing beyond its tip, and probing there would read
        // outside the image.
        if (length < 394) {
            EXPECT_TRUE(near(at(length + 6), kGroove)) << i << " " << at(length + 6).name().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, LevelMeterBars,
                         ::testing::Values(ModuleLevelMeterWidget::Vertical, ModuleLevelMeterWidget::Horizontal));

// One channel in a 300 by 60 widget gives a bar wider than it is tall. Even at 0 dB, where a
// normal bar would be all red, the level is not drawn.
TEST(LevelMeter, ABarNotTallerThanWideShowsOnlyItsGroove)
{
    ModuleLevelMeterWidget meter(moduleWithLevels({1.0f}), ModuleLevelMeterWidget::defaultPitchTrackingColorRanges(),
                                 ModuleLevelMeterWidget::Vertical, ModuleLevelMeterWidget::Plain);
    meter.setProperty("groove_color", kGroove);
    meter.resize(300, 60);
    meter.getLevels();
    const QImage image = grabToPng(meter, QStringLiteral("level-meter-short-bar"));
    EXPECT_TRUE(near(QColor(image.pixel(150, 30)), kGroove));
    EXPECT_FALSE(near(QColor(image.pixel(20, 30)), kRed));
}

TEST(LevelMeter, AChangedChannelCountRestartsTheLevelsAndZeroChannelsAreNoNews)
{
    auto module = moduleWithLevels({0.5f});
    ModuleLevelMeterWidget meter(module, {}, ModuleLevelMeterWidget::Vertical, ModuleLevelMeterWidget::Plain);
    QSignalSpy newLevels(&meter, &ModuleLevelMeterWidget::newLevels);
    meter.getLevels();
    EXPECT_EQ(newLevels.count(), 1);
    int inputs = 3;
    int outputs = 0;
    // Preparing the module again with three channels leaves the widget holding one old level. The
    // next poll must drop that -6 dB, start three channels at the floor and announce the change.
    ASSERT_TRUE(module->prepare(inputs, outputs));
    meter.getLevels();
    EXPECT_EQ(newLevels.count(), 2);
    EXPECT_FLOAT_EQ(meter.channelLevelDB(0), -100.0f);
    EXPECT_FLOAT_EQ(meter.channelLevelDB(2), -100.0f);

    // This module was never prepared, so there is no channel to report. Polling stays silent, and
    // painting must still give a picture.
    ModuleLevelMeterWidget empty(std::make_shared<Audioweave::ModuleLevelMeter>(), {}, ModuleLevelMeterWidget::Vertical,
                                 ModuleLevelMeterWidget::Plain);
    QSignalSpy none(&empty, &ModuleLevelMeterWidget::newLevels);
    empty.getLevels();
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(empty.grab().isNull());
}

TEST(LevelMeter, PropertiesNotifyAsTheyShould)
{
    ModuleLevelMeterWidget meter(moduleWithLevels({0.5f}), {}, ModuleLevelMeterWidget::Vertical,
                                 ModuleLevelMeterWidget::Plain);
    QSignalSpy radius(&meter, &ModuleLevelMeterWidget::barRadiusChanged);
    QSignalSpy groove(&meter, &ModuleLevelMeterWidget::grooveColorChanged);
    meter.setBarRadius(0.5);
    meter.setBarRadius(0.5);
    // The two properties differ on purpose of this check: setting the same radius again still
    // notifies, while setting the same groove colour again does not.
    EXPECT_EQ(radius.count(), 2);
    // setProperty returns true just for a declared property; a misspelt name would create a
    // dynamic one and return false.
    EXPECT_TRUE(meter.setProperty("groove_color", QColor(1, 2, 3)));
    EXPECT_TRUE(meter.setProperty("groove_color", QColor(1, 2, 3)));
    EXPECT_EQ(groove.count(), 1);
}

class LevelMeterInTheGraph : public AudioweaveTest::PumpedGraph
{
};

TEST_F(LevelMeterInTheGraph, TheFactoryNumbersItsModulesAndTracesTheOutcome)
{
    // Declared ahead of the widgets so that it records from the first factory call, and destroyed
    // after the parent that deletes them.
    KorvTest::TraceCapture traces;
    QWidget parent;
    ModuleLevelMeterWidget* first = ModuleLevelMeterWidget::createModuleAndWidget(
        ModuleLevelMeterWidget::defaultPitchTrackingColorRanges(), ModuleLevelMeterWidget::Vertical,
        ModuleLevelMeterWidget::Plain, &parent);
    ModuleLevelMeterWidget* second = ModuleLevelMeterWidget::createModuleAndWidget(
        ModuleLevelMeterWidget::defaultPitchTrackingColorRanges(), ModuleLevelMeterWidget::Horizontal,
        ModuleLevelMeterWidget::Plain, &parent);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->parent(), &parent);
    // The first group is the running number. The hexadecimal tail varies, so only its form is
    // checked, with or without a 0x prefix.
    const QRegularExpression pattern(QStringLiteral("^level-meter-(\\d+)-(0x)?[0-9a-f]+$"));
    const auto one = pattern.match(QString::fromLatin1(first->module()->id()));
    const auto two = pattern.match(QString::fromLatin1(second->module()->id()));
    ASSERT_TRUE(one.hasMatch()) << first->module()->id().constData();
    ASSERT_TRUE(two.hasMatch()) << second->module()->id().constData();
    // These are the first two numbers, so another factory call placed ahead of them in this test
    // would shift both.
    EXPECT_EQ(one.captured(1), QStringLiteral("1"));
    EXPECT_EQ(two.captured(1), QStringLiteral("2"));

    // Modules are not added within the factory call. Each round runs a block of the graph and then
    // Qt's event loop for 10 ms, and the loop gives up after 100 rounds, or about a second of
    // waiting.
    for (int i = 0; i < 100 && traces.count(Basalt::Trace::Debug, "# Module added") < 2; ++i) {
        runBlocks(1);
        QTest::qWait(10);
    }
    EXPECT_EQ(traces.count(Basalt::Trace::Debug, "ModuleLevelMeterWidget::createModuleAndWidget # Module added"), 2)
        << traces.dump().constData();
    EXPECT_EQ(first->module()->channelCount(), 1);
    // Both modules are stopped while their widgets still exist, and one more block runs before the
    // parent deletes them.
    first->stopModule();
    second->stopModule();
    runBlocks(1);
}

} // namespace

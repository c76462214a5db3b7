/*
 * Tests the overtone dynamics editor against a small in-memory recording whose numbers are chosen
 * so that pixel positions can be worked out by hand. The tests hand the definition to the editor,
 * drive the note and volume choosers, then read back the plot's state, its pixels or the warnings
 * it traces. Grabbing the plot makes it paint at once, so images and traces can be checked on the
 * next line. Most notes and levels of the recording stay empty, which gives the tests their
 * nothing-to-draw cases.
 */
#include <ToneforgeUITest/EditorTestSupport.h>

#include <TimbrekitUI/OverToneDynamicsUI.h>

#include <Timbrekit/HarmonicOvertones.h>

#include <Wirepack/WriteStream.h>

#include <KorvTest/TraceCapture.h>

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::OvertoneDynamics;
using TimbrekitUI::NoteAmplitudesUI;
using TimbrekitUI::OverToneDynamicsUI;

namespace {

// Note 69 at mf: keypoints at 0, 0.5 and 1 s, two overtones; at fff the same shape twice as loud.
// Note 60 at mf has a single keypoint.
std::shared_ptr<OvertoneDynamics::Definition> recording()
{
    auto definition = std::make_shared<OvertoneDynamics::Definition>();
    for (const auto& [volume, scale] : {std::pair{4u, 1.0f}, std::pair{7u, 2.0f}}) {
        OvertoneDynamics::NoteAmplitudes& table
            = definition->amplitudesByPitch(Toneforge::NoteNumber(69)).amplitudesByVolume(volume);
        // The shape must come first: setAmplitude does not check its indices, and a duration for a
        // missing keypoint is refused. The third duration stays 0, so the record lasts 0.5 + 0.5 +
        // 0 = 1 s.
        table.resize(3, 2);
        table.setKeypointDuration(0, 0.5f);
        table.setKeypointDuration(1, 0.5f);
        // Rows are overtones and columns are keypoints, while setAmplitude takes the keypoint
        // first.
        const float values[2][3] = {{0.2f, 0.8f, 0.4f}, {0.1f, 0.3f, 0.0f}};
        for (unsigned j = 0; j < 2; ++j)
            for (unsigned k = 0; k < 3; ++k)
                table.setAmplitude(k, j, values[j][k] * scale);
    }
    OvertoneDynamics::NoteAmplitudes& single
        = definition->amplitudesByPitch(Toneforge::NoteNumber(60)).amplitudesByVolume(4u);
    // No duration is set, so it stays 0 and the record has no length in time.
    single.resize(1, 1);
    single.setAmplitude(0, 0, 0.5f);
    return definition;
}

QByteArray bytesOf(const Toneforge::LayerDefinition& definition)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    EXPECT_TRUE(definition.write(stream));
    return stream.data();
}

// Samples every third pixel in both directions against the plot's background grey.
bool onlyBackground(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixelColor(x, y) != QColor(200, 200, 200))
                return false;
    return true;
}

struct Viewer
{
    Viewer()
    {
        EXPECT_TRUE(ui.setLayerDefinition(definition));
        ui.resize(520, 620);
        ui.show();
        QApplication::processEvents();
        // The pixel checks rely on this exact size: 480 x 550 leaves a 400 x 500 drawing area
        // inside margins of 40 and 25.
        ui.plot()->setFixedSize(480, 550);
        QApplication::processEvents();
    }

    // Declared before the editor because the constructor body passes it on once both members
    // exist.
    std::shared_ptr<OvertoneDynamics::Definition> definition = recording();
    OverToneDynamicsUI ui;
};

} // namespace

TEST(OverToneDynamicsUI, NoteChooserListsEveryNoteAndSelectsA4)
{
    OverToneDynamicsUI ui;
    EXPECT_EQ(ui.volumeChooser()->count(), 8);
    EXPECT_EQ(ui.volumeChooser()->currentText(), "mf");
    EXPECT_EQ(ui.volumeChooser()->itemText(0), "ppp");
    EXPECT_EQ(ui.volumeChooser()->itemText(7), "fff");
    EXPECT_EQ(ui.plot()->volume(), 4);
    EXPECT_EQ(ui.plot()->minimumSize(), QSize(100, 500));

    auto definition = recording();
    // The second round starts with note 3 selected, proving that setting a definition again
    // neither doubles the 128 entries nor keeps the old selection.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ui.setLayerDefinition(definition));
        ASSERT_EQ(ui.noteChooser()->count(), 128);
        EXPECT_EQ(ui.noteChooser()->itemText(0), "C-1 (null)");
        EXPECT_EQ(ui.noteChooser()->itemText(127), "G9 (null)");
        EXPECT_EQ(ui.noteChooser()->itemText(60), "C4 (ok)");
        EXPECT_EQ(ui.noteChooser()->currentText(), "A4 (ok)");
        EXPECT_EQ(ui.plot()->noteNumber(), 69);
        ui.noteChooser()->setCurrentIndex(3);
    }
}

TEST(OverToneDynamicsUI, PlotMapsTimeAndAmplitudeInsideItsMargins)
{
    Viewer v;
    const QImage image = EditorTest::grabToPng(*v.ui.plot(), "overtone-dynamics-plot");
    EditorTest::grabToPng(v.ui, "overtone-dynamics-editor");
    NoteAmplitudesUI& plot = *v.ui.plot();
    EXPECT_FLOAT_EQ(plot.duration(), 1.0f);
    EXPECT_FLOAT_EQ(plot.maxAmplitude(), 0.8f);
    // x = 40 + 400 * t / duration, so 0.5 s gives 240.
    const std::pair<float, float> xs[] = {{0.0f, 40.0f}, {0.5f, 240.0f}, {1.0f, 440.0f}};
    for (const auto& [t, x] : xs)
        EXPECT_FLOAT_EQ(plot.timeToX(t), x) << t;
    // y grows downwards: 525 - 500 * a / maxAmplitude, so 0.4 of 0.8 gives 275.
    const std::pair<float, float> ys[] = {{0.8f, 25.0f}, {0.0f, 525.0f}, {0.4f, 275.0f}};
    for (const auto& [a, y] : ys)
        EXPECT_FLOAT_EQ(plot.amplitudeToY(a), y) << a;
    // Keypoints in red: overtone 0 at 0.8 (240, 25), overtone 1 at 0.3 (240, 337.5).
    EXPECT_EQ(image.pixelColor(240, 25), QColor(255, 0, 0));
    // Overtone 1 ends at amplitude 0 after 1 s, so its mark lies on the frame's corner and must
    // cover the frame's grey.
    EXPECT_EQ(image.pixelColor(440, 525), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(240, 337), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(200, 200, 200));
    EXPECT_EQ(image.pixelColor(300, 525), QColor(150, 150, 150)); // the frame's bottom
}

TEST(OverToneDynamicsUI, ChoosersPickTheTablePlotted)
{
    Viewer v;
    v.ui.volumeChooser()->setCurrentIndex(7);
    EXPECT_EQ(v.ui.plot()->volume(), 7);
    // The fff record is the mf one doubled: 0.8 * 2.
    EXPECT_FLOAT_EQ(v.ui.plot()->maxAmplitude(), 1.6f);
    v.ui.noteChooser()->setCurrentIndex(61);
    EXPECT_EQ(v.ui.plot()->noteNumber(), 61);
    EXPECT_TRUE(onlyBackground(v.ui.plot()->grab().toImage()));
    // A volume without data at a recorded note: background only.
    v.ui.noteChooser()->setCurrentIndex(69);
    v.ui.volumeChooser()->setCurrentIndex(0);
    EXPECT_TRUE(onlyBackground(v.ui.plot()->grab().toImage()));
    // Bypasses the chooser, which cannot offer a note just outside 0 to 127.
    v.ui.plot()->setNoteNumber(-1);
    EXPECT_TRUE(onlyBackground(v.ui.plot()->grab().toImage()));
    v.ui.plot()->setNoteNumber(128);
    EXPECT_TRUE(onlyBackground(v.ui.plot()->grab().toImage()));
}

TEST(OverToneDynamicsUI, SingleKeypointCannotBeRenderedAndSaysSo)
{
    Viewer v;
    // Has to exist before the grab below, whose painting emits the warning.
    TraceCapture traces;
    v.ui.noteChooser()->setCurrentIndex(60);
    EXPECT_TRUE(onlyBackground(v.ui.plot()->grab().toImage()));
    EXPECT_TRUE(traces.contains(Trace::Warning,
        "NoteAmplitudesUI::paintEvent # Cannot render, duration = 0.000000, maxAmplitude = 0.500000"));
}

TEST(OverToneDynamicsUI, NeverChangesTheDefinition)
{
    auto definition = recording();
    const QByteArray before = bytesOf(*definition);
    {
        OverToneDynamicsUI ui;
        ASSERT_TRUE(ui.setLayerDefinition(definition));
        ui.show();
        for (int i : {0, 60, 69, 127}) {
            ui.noteChooser()->setCurrentIndex(i);
            // 60 % 8 = 4 picks the single-keypoint record, 69 % 8 = 5 a level without data.
            ui.volumeChooser()->setCurrentIndex(i % 8);
            ui.plot()->grab();
        }
    }
    EXPECT_EQ(bytesOf(*definition), before);
}

TEST(OverToneDynamicsUI, AnotherLayerTypeLeavesThePlotWithoutObject)
{
    OverToneDynamicsUI ui;
    EXPECT_FALSE(ui.setLayerDefinition(std::make_shared<Timbrekit::HarmonicOvertones::Definition>()));
    TraceCapture traces;
    // The editor is never shown here, so the plot gets its size by hand before it is painted.
    ui.plot()->resize(200, 500);
    ui.plot()->grab();
    EXPECT_TRUE(traces.contains(Trace::Warning, "NoteAmplitudesUI::paintEvent # Missing object"));
    EXPECT_EQ(ui.noteChooser()->count(), 0);
}

/*
 * Checks the layer editors inside the whole chain: the registry that picks an editor for a
 * definition, the instrument editor that lists them, and the sound made from the edited
 * definition. The playing tests edit through the widgets between two notes, run a block so that
 * the sound takes the change, and compare the same stretch of both notes. The last test edits an
 * instrument, writes it to a file, reads it back and compares file bytes and rendered samples.
 * Block numbers matter throughout, since the measuring windows are counted from each note's start.
 */
#include "EditorEvents.h"
#include <ToneforgeUITest/EditorTestSupport.h>
#include <TimbrekitTest/ExampleInTheGraph.h>
#include <AudioweaveTest/GraphTestSupport.h>

#include <TimbrekitUI/ADSRDynamicsUI.h>
#include <TimbrekitUI/ADSRGraph.h>
#include <TimbrekitUI/HarmonicOvertonesDetailsUI.h>
#include <TimbrekitUI/HarmonicOvertonesUI.h>
#include <TimbrekitUI/HarmonicOvertonesWizard.h>
#include <TimbrekitUI/OverToneDynamicsUI.h>

#include <ToneforgeUI/InstrumentEditor.h>
#include <ToneforgeUI/LayerUIPlaceholder.h>
#include <ToneforgeUI/LayerUIPlugin.h>

#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/Equalizer.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneDynamics.h>
#include <Timbrekit/SynthesisExamples.h>

#include <Toneforge/Context.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Signalry/AudioFileInputUtil.h>

#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using Timbrekit::SynthesisExamples;
using namespace TimbrekitUI;

namespace {

// Flushes the ordinary events first, as handling them may request deletions. Deferred deletions
// are then asked for by type, because outside a running event loop Qt otherwise leaves them
// pending.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The magnitude of the frequency in the samples, relative to a full-scale sine.
float magnitudeAt(const std::vector<float>& samples, size_t from, size_t count, float hz)
{
    // Correlates the samples with a cosine and a sine of the frequency, so the result does not
    // depend on the phase of the tone.
    double re = 0.0;
    double im = 0.0;
    for (size_t i = 0; i < count && from + i < samples.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * double(i) / 44100.0;
        re += samples[from + i] * std::cos(phase);
        im += samples[from + i] * std::sin(phase);
    }
    // A sine of amplitude A sums to about A * count / 2, so the factor 2 / count gives back A.
    // Samples missing past the end count as silence and lower the result.
    return float(2.0 * std::hypot(re, im) / double(count));
}

// Largest absolute sample in blocks of 512, with fromBlock included and toBlock excluded. Blocks
// past the end are cut off, and an empty range gives 0.
float peak(const std::vector<float>& samples, int fromBlock, int toBlock)
{
    float result = 0.0f;
    for (size_t i = size_t(fromBlock) * 512; i < std::min(samples.size(), size_t(toBlock) * 512); ++i)
        result = std::max(result, std::fabs(samples[i]));
    return result;
}

} // namespace

TEST(LayerEditors, EachLayerTypeGetsItsOwnEditorAndTheRestThePlaceholder)
{
    struct Case
    {
        const char* id;
        std::function<bool(ToneforgeUI::LayerUI*)> isExpected;
    };
    const Case cases[] = {
        {"core.ADSRDynamics", [](auto* ui) { return dynamic_cast<ADSRDynamicsUI*>(ui) != nullptr; }},
        {"core.HarmonicOvertones", [](auto* ui) { return dynamic_cast<HarmonicOvertonesUI*>(ui) != nullptr; }},
        {"core.OvertoneDynamics", [](auto* ui) { return dynamic_cast<OverToneDynamicsUI*>(ui) != nullptr; }},
        {"core.Equalizer", [](auto* ui) { return dynamic_cast<ToneforgeUI::LayerUIPlaceholder*>(ui) != nullptr; }},
    };
    for (const Case& c : cases) {
        // Made inside Timbrekit: the type record the registry compares is that library's.
        std::shared_ptr<Toneforge::LayerDefinition> definition
            = Toneforge::LayerDefinition::create2(Toneforge::LayerPluginId(c.id));
        ASSERT_TRUE(definition) << c.id;
        // The caller owns the widget that createUI returns, hence the unique_ptr here and the
        // delete for the placeholder below.
        std::unique_ptr<ToneforgeUI::LayerUI> ui(ToneforgeUI::LayerUI::createUI(definition));
        EXPECT_TRUE(c.isExpected(ui.get())) << c.id;
    }
    auto* placeholder = dynamic_cast<ToneforgeUI::LayerUIPlaceholder*>(
        ToneforgeUI::LayerUI::createUI(std::make_shared<Timbrekit::Equalizer::Definition>()));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), "Placeholder for Timbrekit::Equalizer::Definition");
    delete placeholder;
    EXPECT_TRUE(ToneforgeUI::LayerUIPlugin::find(typeid(Timbrekit::ADSRDynamics::Definition)));
    // No editor is registered for the equalizer, which is why createUI falls back to the
    // placeholder above.
    EXPECT_FALSE(ToneforgeUI::LayerUIPlugin::find(typeid(Timbrekit::Equalizer::Definition)));
}

TEST(LayerEditors, InstrumentEditorShowsTheExampleWithItsEditors)
{
    auto definition = SynthesisExamples::createInstrument2Definition();
    definition->addLayerToBack(std::make_shared<Timbrekit::OvertoneDynamics::Definition>());
    definition->addLayerToBack(std::make_shared<Timbrekit::Equalizer::Definition>());
    ToneforgeUI::InstrumentEditor editor(definition, nullptr);
    editor.resize(1000, 900);
    editor.show();
    QApplication::processEvents();
    auto* list = editor.layerList();
    // The example brings two layers, overtones and then envelope, and the two added above follow
    // in the same order.
    ASSERT_EQ(list->widgetCount(), 4);
    EXPECT_TRUE(dynamic_cast<HarmonicOvertonesUI*>(list->widget(0)));
    EXPECT_TRUE(dynamic_cast<ADSRDynamicsUI*>(list->widget(1)));
    EXPECT_TRUE(dynamic_cast<OverToneDynamicsUI*>(list->widget(2)));
    EXPECT_TRUE(dynamic_cast<ToneforgeUI::LayerUIPlaceholder*>(list->widget(3)));
    EditorTest::grabToPng(editor, "instrument-editor-example");
}

namespace {

class EditedWhilePlaying : public TimbrekitTest::ExampleInTheGraph
{
protected:
    // A short note at block 1 (after the set-up's block 0) and its release, 20 blocks in all.
    void playShortNote()
    {
        // Note 69 is the A at 440 Hz, the frequency that the overtone test looks for.
        module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 69, 0.8f, 1.0f));
        runBlocks(4);
        module->processMusicEvent(std::make_shared<Toneforge::NoteOff>(0, 69, 0.8f));
        // The note is held for 4 blocks, about 46 ms at 44100 Hz. The 16 blocks after the release
        // let it die away before the next note.
        runBlocks(16);
    }
};

} // namespace

TEST_F(EditedWhilePlaying, AttackPointDraggedLaterSlowsTheAttack)
{
    ADSRDynamicsUI ui;
    ASSERT_TRUE(ui.setLayerDefinition(definition->layer(1)));
    ui.resize(620, 260);
    ui.show();
    QApplication::processEvents();
    ADSRGraph* graph = ui.graph();
    graph->resize(600, 220);

    playShortNote(); // blocks 1..20
    // The example's first envelope point lies at 200 ms, level 0.1. The 46 ms note therefore ends
    // during the attack, and its peak depends on the slope alone.
    const QPointF attack = graph->mapFromGraph(200, 0.1f);
    EditorTest::hover(graph, attack);
    ASSERT_EQ(graph->highlightedPoint(), 0);
    EditorTest::drag(graph, attack, graph->mapFromGraph(400, 0.1f));
    auto envelope = std::dynamic_pointer_cast<Timbrekit::ADSRDynamics::Definition>(definition->layer(1));
    EXPECT_FLOAT_EQ(envelope->pointTimeMS(0), 400.0f);
    runBlocks(1); // block 21: the sound takes the change
    playShortNote(); // blocks 22..41

    const std::vector<float> samples = output();
    const float before = peak(samples, 2, 5);
    // The second note starts 21 blocks after the first, so blocks 2 to 4 and 23 to 25 cover the
    // same part of each note.
    const float after = peak(samples, 23, 26);
    ASSERT_GT(before, 1e-3f);
    // Reaching level 0.1 in 400 instead of 200 ms halves the slope, so the level at any moment of
    // the attack is half as high.
    EXPECT_NEAR(after / before, 0.5f, 0.15f);
    // Silence in blocks 18 to 21 shows that nothing of the first note runs into the second
    // measurement.
    EXPECT_EQ(peak(samples, 18, 22), 0.0f);
}

TEST_F(EditedWhilePlaying, ApplyWithOneOvertoneLeavesOnlyTheFundamental)
{
    HarmonicOvertonesUI ui;
    ASSERT_TRUE(ui.setLayerDefinition(definition->layer(0)));
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 69, 0.8f, 1.0f));
    runBlocks(12); // blocks 1..12
    ui.wizard()->form().countSpin->setValue(1);
    ui.wizard()->form().activateButton->click();
    runBlocks(1); // block 13: the sound takes the change
    // The first note has not been released, so any of its old overtones still sounding would show
    // up at 880 Hz.
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 69, 0.8f, 1.0f));
    runBlocks(12); // blocks 14..25

    const std::vector<float> samples = output();
    const size_t window = 4096;
    const float fundamentalBefore = magnitudeAt(samples, 4 * 512, window, 440.0f);
    const float secondBefore = magnitudeAt(samples, 4 * 512, window, 880.0f);
    // Both windows start three blocks after their note, at blocks 4 and 17. Their 4096 samples are
    // 8 blocks, which end before the last block run for that note.
    const float fundamentalAfter = magnitudeAt(samples, 17 * 512, window, 440.0f);
    const float secondAfter = magnitudeAt(samples, 17 * 512, window, 880.0f);
    ASSERT_GT(fundamentalBefore, 1e-3f);
    EXPECT_GT(secondBefore, 0.2f * fundamentalBefore);
    EXPECT_GT(fundamentalAfter, 1e-3f);
    // The limit is not 0, because 4096 samples hold about 40.9 periods of 440 Hz and the
    // fundamental leaks a little into the 880 Hz reading.
    EXPECT_LT(secondAfter, 0.02f * fundamentalAfter);
}

namespace {

// Plays one fixed note directly through a sound, without the audio graph. Each call has its own
// context and sound and makes the same calls in the same order, so equal definitions should give
// equal samples.
std::vector<float> render(Toneforge::SoundDefinition& definition)
{
    Toneforge::Context context;
    std::shared_ptr<Toneforge::Sound> sound = definition.createSound(4);
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, 64, 0.8f, 1.0f), context);
    std::vector<float> samples;
    for (int cycle = 0; cycle < 150; ++cycle) {
        // The release comes before cycle 60 is prepared, so cycles 0 to 59 have the note held and
        // 90 more cover the release.
        if (cycle == 60)
            sound->noteOff(Toneforge::NoteOff(0, 64, 0.8f), context);
        sound->prepareForCycle(context);
        for (int i = 0; i < context.samplesPerCycle(); ++i) {
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            samples.push_back(frame[0]);
        }
    }
    return samples;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so two failed reads would compare equal.
    // The test therefore also checks that the first file is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LayerEditors, InstrumentEditedSavedAndReadBackWritesAndSoundsTheSame)
{
    auto definition = SynthesisExamples::createInstrument2Definition();
    ToneforgeUI::InstrumentEditor editor(definition, nullptr);
    editor.resize(1000, 900);
    editor.show();
    QApplication::processEvents();

    auto* overtones = dynamic_cast<HarmonicOvertonesUI*>(editor.layerList()->widget(0));
    ASSERT_TRUE(overtones);
    overtones->wizard()->form().countSpin->setValue(6);
    overtones->wizard()->form().activateButton->click();
    overtones->tabs()->setCurrentIndex(1);
    // Changing the tab rebuilds the bars. The replaced ones have to be gone before findChildren
    // counts them.
    settle();
    QApplication::processEvents();
    auto bars = overtones->details()->graph()->findChildren<HarmonicOvertonesDetailsUI::GraphTone*>();
    ASSERT_EQ(bars.size(), 6);
    EditorTest::mouse(bars[2], QEvent::MouseButtonPress, QPointF(3, bars[2]->height() / 2), Qt::LeftButton,
        Qt::LeftButton);

    auto* envelopeUI = dynamic_cast<ADSRDynamicsUI*>(editor.layerList()->widget(1));
    ASSERT_TRUE(envelopeUI);
    // Room for the envelope in the picture; the row is laid out again before the graph is used.
    envelopeUI->setMinimumHeight(280);
    QApplication::processEvents();
    ADSRGraph* graph = envelopeUI->graph();
    // The drag below uses times up to 200 ms, so the graph must be wide enough to hold those
    // positions.
    ASSERT_GE(graph->width(), 400);
    const QPointF attack = graph->mapFromGraph(200, 0.1f);
    EditorTest::hover(graph, attack);
    EditorTest::drag(graph, attack, graph->mapFromGraph(150, 0.3f));
    EditorTest::grabToPng(editor, "instrument-editor-edited");

    QTemporaryDir directory;
    const QString first = directory.filePath("edited.lmb");
    const QString second = directory.filePath("again.lmb");
    ASSERT_TRUE(definition->writeFile(first));
    auto readBack = std::make_shared<Toneforge::SoundDefinition>();
    ASSERT_TRUE(readBack->readFile(first));
    ASSERT_TRUE(readBack->writeFile(second));
    // Writing what was read must give the same bytes, which shows a loss on either the reading or
    // the second writing side.
    EXPECT_EQ(fileBytes(first), fileBytes(second));
    EXPECT_FALSE(fileBytes(first).isEmpty());

    // Taken from the definition that was read back, so the 150 ms must have come through the file
    // and not from the edited object.
    auto envelope = std::dynamic_pointer_cast<Timbrekit::ADSRDynamics::Definition>(readBack->layer(1));
    ASSERT_TRUE(envelope);
    EXPECT_FLOAT_EQ(envelope->pointTimeMS(0), 150.0f);
    const std::vector<float> original = render(*definition);
    // Compared without a tolerance: the values read back must be exact, not just close.
    EXPECT_EQ(render(*readBack), original);
    // Guards the comparison above, which two silent renders would also pass.
    EXPECT_GT(peak(original, 0, 60), 1e-3f);
}

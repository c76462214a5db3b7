/*
 * Checks that an InstrumentEditor and the sound definition it edits stay in step, in its palette,
 * its thumbnails and its layer editors. The tests change the definition directly or send hand-made
 * mouse, drag and drop events to the widgets, then compare the rows with the layers. Changes reach
 * the columns through queued events, so settle() has to run between a change and a look at the
 * widgets. The last test also plays the edited sound and measures the recorded output.
 */
#include <ToneforgeUITest/EditorTestSupport.h>
#include <TimbrekitTest/ExampleInTheGraph.h>
#include <AudioweaveTest/GraphTestSupport.h>

#include <ToneforgeUI/InstrumentEditor.h>
#include <ToneforgeUI/LayerPluginThumbnail.h>
#include <ToneforgeUI/LayerThumbnail.h>
#include <ToneforgeUI/LayerUIPlaceholder.h>
#include <ToneforgeUI/LayerUIPlugin.h>

#include <Timbrekit/Equalizer.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/SynthesisExamples.h>

#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Signalry/AudioFileInputUtil.h>

#include <KorvTest/TraceCapture.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::SynthesisExamples;
using ToneforgeUI::InstrumentEditor;
using ToneforgeUI::LayerPluginThumbnail;
using ToneforgeUI::LayerThumbnail;

namespace {

// Two plug-ins of one name: the palette shows the one registered last. A lower-case name sorts
// after every upper-case one.
Toneforge::LayerPlugin firstTwin(typeid(EditorTest::BareDefinition),
    [] { return std::make_shared<EditorTest::BareDefinition>(); }, "test.Twin1", "Twin");
// Both twins make the same definition type and differ in their id, by which the palette test tells
// them apart. Objects of one source file are constructed in the order of their definition, so this
// one registers after the first.
Toneforge::LayerPlugin secondTwin(typeid(EditorTest::BareDefinition),
    [] { return std::make_shared<EditorTest::BareDefinition>(); }, "test.Twin2", "Twin");
Toneforge::LayerPlugin lowerCase(typeid(EditorTest::BareDefinition),
    [] { return std::make_shared<EditorTest::BareDefinition>(); }, "test.aardvark", "aardvark");

// Drag events straight to the widget's handlers: the application passes them on only while a real
// drag runs.
void deliver(QWidget* widget, QEvent* event)
{
    // QWidget::event is protected but QObject::event is public; the call is virtual, so it still
    // reaches the widget's own override.
    static_cast<QObject*>(widget)->event(event);
}

// A layer type whose registered editor factory makes nothing.
class NoEditorDefinition : public EditorTest::BareDefinition { };
// The registry keeps the address of this object, so it has to live as long as lookups are made.
// The factory's null makes LayerUI::createUI return null as well.
ToneforgeUI::LayerUIPlugin noEditorPlugin(
    typeid(NoEditorDefinition), [] { return static_cast<ToneforgeUI::LayerUI*>(nullptr); });

void settle()
{
    // The first call delivers queued signals and other posted events, which may schedule widgets
    // for deletion. Outside an event loop the plain call leaves such deletions waiting, so the
    // second asks for them by type.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList thumbnailNames(const InstrumentEditor& editor)
{
    QStringList names;
    for (int i = 0; i < editor.thumbnailList()->widgetCount(); ++i) {
        // A row of some other widget type shows up as "?" and fails the comparison instead of
        // crashing; a thumbnail whose layer type is not registered gives an empty name.
        auto* thumbnail = dynamic_cast<LayerThumbnail*>(editor.thumbnailList()->widget(i));
        names << (thumbnail ? thumbnail->name() : QString("?"));
    }
    return names;
}

// Takes the names from the definition with the same LayerPlugin::name that fills the thumbnail's
// label, so the result can be compared directly with thumbnailNames.
QStringList stackNames(const Toneforge::SoundDefinition& definition)
{
    QStringList names;
    for (const auto& layer : definition.layerDefinitions())
        names << Toneforge::LayerPlugin::name(layer.get());
    return names;
}

class EditorOverExample : public ::testing::Test
{
protected:
    // Showing the editor and processing events gives the rows their geometry, from which
    // belowLastRow derives its position.
    void SetUp() override
    {
        editor.resize(900, 500);
        editor.show();
        QApplication::processEvents();
    }

    // A drop of the data at the position of the thumbnail list.
    bool drop(QMimeData& data, QPointF position)
    {
        QDropEvent event(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(editor.thumbnailList(), &event);
        settle();
        return event.isAccepted();
    }

    // Needs at least one row. The point lies 3 pixels below the last one, where a drop appends:
    // with two rows that is position 2.
    QPointF belowLastRow() const
    {
        const QWidget* last = editor.thumbnailList()->widget(editor.thumbnailList()->widgetCount() - 1);
        return QPointF(20, last->geometry().bottom() + 3);
    }

    // Declared before the editor, which is constructed from it and destroyed before it.
    std::shared_ptr<Toneforge::SoundDefinition> definition = SynthesisExamples::createInstrument2Definition();
    InstrumentEditor editor{definition, nullptr};
};

} // namespace

TEST_F(EditorOverExample, ShowsOneThumbnailAndOneEditorPerLayer)
{
    EXPECT_EQ(thumbnailNames(editor), (QStringList{"Harmonic Overtones", "ADSR Dynamics"}));
    ASSERT_EQ(editor.layerList()->widgetCount(), 2);
    // No editor library is loaded here: both layers have the placeholder.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(dynamic_cast<ToneforgeUI::LayerUIPlaceholder*>(editor.layerList()->widget(i)));
    EXPECT_EQ(editor.minimumSize(), QSize(500, 300));
    EditorTest::grabToPng(editor, "instrument-editor-placeholders");
}

TEST(InstrumentEditor, PaletteHoldsEachNameOnceInNameOrder)
{
    // The palette comes from the registered plug-ins and not from the definition, so it is filled
    // although this sound has no layers.
    InstrumentEditor editor(std::make_shared<Toneforge::SoundDefinition>(), nullptr);
    EXPECT_EQ(editor.thumbnailList()->widgetCount(), 0);
    EXPECT_EQ(editor.layerList()->widgetCount(), 0);
    QStringList names;
    Toneforge::LayerPluginId twin;
    for (int i = 0; i < editor.paletteList()->widgetCount(); ++i) {
        auto* entry = dynamic_cast<LayerPluginThumbnail*>(editor.paletteList()->widget(i));
        ASSERT_TRUE(entry);
        names << entry->name();
        if (entry->name() == "Twin")
            twin = entry->id();
    }
    EXPECT_EQ(names.count("Twin"), 1);
    EXPECT_STREQ(twin.c_str(), "test.Twin2");
    EXPECT_TRUE(names.contains("ADSR Dynamics"));
    EXPECT_TRUE(names.contains("Overtone dynamics"));
    // Lower-case letters have higher character codes than upper-case ones ('a' is 97, 'Z' is 90),
    // so this name comes last. An order that ignored case would put it near the front; the sort
    // below uses the same case-sensitive comparison.
    EXPECT_EQ(names.last(), "aardvark");
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    editor.resize(700, 400);
    EditorTest::grabToPng(editor, "instrument-editor-empty");
}

TEST_F(EditorOverExample, DropsAddTheLayerTypeAtTheDropPosition)
{
    // One drop and what it must lead to. The place is symbolic because the real coordinates are
    // known only after layout. The stack holds the expected layer names from first to last; a null
    // dropTrace or errorTrace means that no such trace may appear.
    struct Case
    {
        const char* name;
        QString type;
        QByteArray payload;
        enum { FirstRow, End, Outside } where;
        QStringList stack;
        const char* dropTrace;
        const char* errorTrace;
    };
    const QStringList example{"Harmonic Overtones", "ADSR Dynamics"};
    // These forty bytes must appear whole in the drop trace, while the error names an empty id and
    // not a shortened one.
    const QByteArray tooLong(40, 'x');
    // The first two cases insert a layer; the others must leave the example's two layers as they
    // are. A foreign type is ignored without a drop trace, whereas a drop of our type outside the
    // rows is traced but adds nothing and reports no error. Control bytes are expected in escaped
    // form, the newline as \x0a.
    const Case cases[] = {
        {"at the first row", LayerPluginThumbnail::layerMimeType(), "core.Equalizer", Case::FirstRow,
            {"Equalizer", "Harmonic Overtones", "ADSR Dynamics"}, "[core.Equalizer]", nullptr},
        {"after the last row", LayerPluginThumbnail::layerMimeType(), "core.Equalizer", Case::End,
            {"Harmonic Overtones", "ADSR Dynamics", "Equalizer"}, "[core.Equalizer]", nullptr},
        {"foreign type", "text/plain", "core.Equalizer", Case::FirstRow, example, nullptr, nullptr},
        {"forty bytes", LayerPluginThumbnail::layerMimeType(), tooLong, Case::End, example,
            "[xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx]", "ThumbNailsWidget::addLayerPlugin # No layer of type []"},
        {"unknown id with control bytes", LayerPluginThumbnail::layerMimeType(), QByteArray("no\x01such\n", 8),
            Case::End, example, "[no\\x01such\\x0a]", "ThumbNailsWidget::addLayerPlugin # No layer of type [no\\x01such\\x0a]"},
        {"no drop position", LayerPluginThumbnail::layerMimeType(), "core.Equalizer", Case::Outside, example,
            "[core.Equalizer]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful drop changes the definition, so each case gets its own; this editor hides
        // the fixture's member of the same name.
        auto fresh = SynthesisExamples::createInstrument2Definition();
        InstrumentEditor editor(fresh, nullptr);
        editor.resize(900, 500);
        editor.show();
        QApplication::processEvents();
        auto* list = editor.thumbnailList();
        const QWidget* last = list->widget(1);
        // Near the top of the first row a drop inserts at 0, and below the second row at 2.
        // Negative coordinates lie outside the list and give no position.
        const QPointF position = c.where == Case::FirstRow ? QPointF(20, 3)
            : c.where == Case::End                         ? QPointF(20, last->geometry().bottom() + 3)
                                                           : QPointF(-10, -10);
        QMimeData data;
        data.setData(c.type, c.payload);
        TraceCapture traces;
        QDropEvent event(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(list, &event);
        settle();
        EXPECT_EQ(stackNames(*fresh), c.stack);
        EXPECT_EQ(thumbnailNames(editor), c.stack);
        EXPECT_EQ(editor.layerList()->widgetCount(), c.stack.size());
        // -1 stands for no highlight; it must be gone after the drop, whether or not a layer was
        // added.
        EXPECT_EQ(list->highlightedDropPosition(), -1);
        if (c.dropTrace)
            EXPECT_TRUE(traces.contains(Trace::Info, QByteArray("ThumbNailsWidget::dropEvent # ") + c.dropTrace))
                << traces.dump().constData();
        else
            EXPECT_FALSE(traces.contains(Trace::Info, "ThumbNailsWidget::dropEvent"));
        if (c.errorTrace)
            EXPECT_TRUE(traces.contains(Trace::Error, c.errorTrace)) << traces.dump().constData();
        else
            EXPECT_FALSE(traces.contains(Trace::Error, "ThumbNailsWidget::addLayerPlugin"));
    }
}

TEST_F(EditorOverExample, DropTraceShowsALongPayloadCutShort)
{
    TraceCapture traces;
    QMimeData data;
    data.setData(LayerPluginThumbnail::layerMimeType(), QByteArray(5000, 'y'));
    drop(data, belowLastRow());
    // Only the first 48 of the 5000 bytes may appear, followed by dots; the forty bytes in the
    // table of the previous test still fit whole.
    EXPECT_TRUE(traces.contains(Trace::Info, "# [" + QByteArray(48, 'y') + "...] ["));
    EXPECT_EQ(definition->layerDefinitionCount(), 2u);
}

TEST_F(EditorOverExample, DraggingOurTypeHighlightsTheGapAndAForeignTypeNothing)
{
    auto* list = editor.thumbnailList();
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours);
        QMimeData data;
        data.setData(ours ? LayerPluginThumbnail::layerMimeType() : QString("text/plain"), "core.Equalizer");
        TraceCapture traces;
        QDragEnterEvent enter(QPoint(20, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(list, &enter);
        EXPECT_EQ(enter.isAccepted(), ours);
        // Position 0 is the gap above the first row. The move below then expects 2, the gap after
        // the second row.
        EXPECT_EQ(list->highlightedDropPosition(), ours ? 0 : -1);
        EXPECT_TRUE(traces.contains(Trace::Info, ours ? "ThumbNailsWidget::dragEnterEvent # 1"
                                                      : "ThumbNailsWidget::dragEnterEvent # 0"));
        // The move is sent for the foreign type too, although its enter event was refused, so the
        // move handler must keep the highlight off as well.
        QDragMoveEvent move(belowLastRow().toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        deliver(list, &move);
        EXPECT_EQ(list->highlightedDropPosition(), ours ? 2 : -1);
        if (ours)
            EditorTest::grabToPng(editor, "instrument-editor-drop-highlight");
        QDragLeaveEvent leave;
        deliver(list, &leave);
        EXPECT_EQ(list->highlightedDropPosition(), -1);
        EXPECT_TRUE(traces.contains(Trace::Info, "ThumbNailsWidget::dragLeaveEvent"));
    }
}

TEST_F(EditorOverExample, PaletteEntryCarriesItsIdAndStartsNoDragForASmallMove)
{
    LayerPluginThumbnail entry("Equalizer", Toneforge::LayerPluginId("core.Equalizer"), nullptr);
    // createMimeData hands ownership to the caller, and here no QDrag takes it over.
    std::unique_ptr<QMimeData> data(entry.createMimeData());
    // The type is spelled out instead of taken from layerMimeType(), so a change of the string
    // there makes this check fail.
    EXPECT_EQ(data->formats(), QStringList{"korvale/synth-layer-plugin"});
    EXPECT_EQ(data->data("korvale/synth-layer-plugin"), QByteArray("core.Equalizer"));

    entry.resize(140, 40);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), entry.mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&entry, &press);
    // Splits one pixel less than the start distance over both axes: a distance of 10 gives 9,
    // moved as 4 across and 5 down. Their sum, which the thumbnail compares, stays below the
    // limit.
    const int small = QApplication::startDragDistance() - 1;
    const QPointF near(10 + small / 2, 10 + (small - small / 2));
    QMouseEvent move(QEvent::MouseMove, near, entry.mapToGlobal(near), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&entry, &move);
    // The thumbnail makes its QDrag with itself as parent, so a drag that had been started would
    // be found among its children.
    EXPECT_FALSE(entry.findChild<QDrag*>());
}

TEST(InstrumentEditor, RemoveOnTheOnlyLayerEmptiesBothColumns)
{
    auto definition = std::make_shared<Toneforge::SoundDefinition>();
    definition->addLayerToBack(std::make_shared<Timbrekit::Equalizer::Definition>());
    InstrumentEditor editor(definition, nullptr);
    editor.resize(900, 400);
    editor.show();
    QApplication::processEvents();
    ASSERT_EQ(editor.thumbnailList()->widgetCount(), 1);
    // A QPointer becomes null when its widget is destroyed, which lets the last check see that the
    // row itself is gone.
    QPointer<QWidget> thumbnail = editor.thumbnailList()->widget(0);
    EXPECT_EQ(dynamic_cast<LayerThumbnail*>(thumbnail.data())->name(), "Equalizer");

    bool offered = false;
    // The press below blocks in the menu's own event loop until the menu closes. The timer is
    // therefore set beforehand; it fires inside that loop and works the menu from there.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        offered = menu->actions()[0]->text() == "Remove";
        menu->actions()[0]->trigger();
        // Triggering the action from code does not close the menu; without this the press would
        // not return.
        menu->close();
    });
    TraceCapture traces;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), thumbnail->mapToGlobal(QPointF(10, 10)),
        Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(thumbnail, &press);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(traces.contains(Trace::Info, "LayerThumbnail::mousePressEvent"));
    // The layer goes only after the handler has returned, and the row after that.
    EXPECT_EQ(definition->layerDefinitionCount(), 1u);
    // The layer goes first and its row follows, so the events are settled twice before the columns
    // are checked.
    settle();
    settle();
    EXPECT_EQ(definition->layerDefinitionCount(), 0u);
    EXPECT_EQ(editor.thumbnailList()->widgetCount(), 0);
    EXPECT_EQ(editor.layerList()->widgetCount(), 0);
    EXPECT_FALSE(thumbnail);
}

TEST(InstrumentEditor, LayerWithoutAnEditorKeepsAnEmptyRowSoTheColumnsStayInStep)
{
    auto definition = SynthesisExamples::createInstrument2Definition();
    // Sits between the example's layers: row 0 is the overtones, row 1 this layer without an
    // editor, row 2 the dynamics.
    definition->addLayer(1, std::make_shared<NoEditorDefinition>());
    InstrumentEditor editor(definition, nullptr);
    editor.resize(900, 500);
    editor.show();
    QApplication::processEvents();
    ASSERT_EQ(editor.layerList()->widgetCount(), 3);
    EXPECT_FALSE(dynamic_cast<ToneforgeUI::LayerUI*>(editor.layerList()->widget(1)));
    EXPECT_TRUE(dynamic_cast<ToneforgeUI::LayerUIPlaceholder*>(editor.layerList()->widget(2)));
    // Afterwards the empty row is at 0 and the dynamics' placeholder moves from 2 to 1. The first
    // thumbnail's expected name is empty because only the base class of NoEditorDefinition is
    // registered as a layer type.
    definition->removeLayer(definition->layer(0));
    settle();
    EXPECT_TRUE(dynamic_cast<ToneforgeUI::LayerUIPlaceholder*>(editor.layerList()->widget(1)));
    EXPECT_EQ(thumbnailNames(editor), (QStringList{"", "ADSR Dynamics"}));
}

TEST(InstrumentEditor, RemoveOnALayerThatLeftItsSoundDoesNothing)
{
    auto layer = std::make_shared<Timbrekit::Equalizer::Definition>();
    LayerThumbnail thumbnail(layer);
    // The layer was never added to a sound, so instrument() gives null and the call has to return
    // quietly.
    thumbnail.removeLayer();
    EXPECT_FALSE(layer->instrument());
    // This type has no LayerPlugin of its own, so its thumbnail is made all the same but with an
    // empty name.
    class Unlisted : public EditorTest::BareDefinition { };
    LayerThumbnail unregistered(std::make_shared<Unlisted>());
    EXPECT_EQ(unregistered.name(), "");
}

TEST(InstrumentEditor, DestroyedEditorLeavesTheDefinitionUntouchedByLaterChanges)
{
    auto definition = SynthesisExamples::createInstrument2Definition();
    {
        InstrumentEditor editor(definition, nullptr);
        editor.show();
        definition->addLayerToBack(std::make_shared<Timbrekit::Equalizer::Definition>());
        // The change is still queued when the editor goes.
    }
    definition->removeLayer(definition->layer(0));
    settle();
    // Only the local pointer may be left: neither the destroyed editor nor a change that was still
    // queued for it may keep the definition alive.
    EXPECT_EQ(definition.use_count(), 1);
    EXPECT_EQ(stackNames(*definition), (QStringList{"ADSR Dynamics", "Equalizer"}));
}

TEST(InstrumentEditor, ChangesFromAnotherThreadReachTheColumnsInOrder)
{
    auto definition = SynthesisExamples::createInstrument2Definition();
    InstrumentEditor editor(definition, nullptr);
    editor.resize(900, 500);
    editor.show();
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int round = 0; round < 40; ++round) {
            // The position is at most 2, and the sound starts with two layers and does not shrink
            // below that, so it is always valid. An odd round also removes layer 1, as round % 2
            // is 1 there: 40 additions and 20 removals leave 22 layers.
            definition->addLayer(round % 3, std::make_shared<Timbrekit::Equalizer::Definition>());
            if (round % 2)
                definition->removeLayer(definition->layer(size_t(round % 2)));
        }
        done = true;
    });
    // The columns are updated on this thread while the other one goes on changing the definition,
    // so updates and changes overlap.
    while (!done)
        QApplication::processEvents();
    // After the join no further change can come, so settling delivers the last queued ones and
    // both sides can be compared.
    changer.join();
    settle();
    EXPECT_EQ(thumbnailNames(editor), stackNames(*definition));
    EXPECT_EQ(size_t(editor.layerList()->widgetCount()), definition->layerDefinitionCount());
}

namespace {

class EditedWhilePlaying : public TimbrekitTest::ExampleInTheGraph
{
protected:
    // Peak of |sample| in blocks [from, to) of the output.
    static float peak(const std::vector<float>& samples, int from, int to)
    {
        // A block has 512 samples, so blocks 2 to 11 cover samples 1024 to 5631. The end is capped
        // at the recorded length, and an empty range gives 0.
        float result = 0.0f;
        for (size_t i = size_t(from) * 512; i < std::min(samples.size(), size_t(to) * 512); ++i)
            result = std::max(result, std::fabs(samples[i]));
        return result;
    }
};

} // namespace

TEST_F(EditedWhilePlaying, RemovedAndDroppedLayersChangeWhatTheSoundPlays)
{
    InstrumentEditor editor(definition, nullptr);
    editor.resize(900, 500);
    editor.show();
    QApplication::processEvents();

    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 64, 0.8f, 1.0f));
    runBlocks(10); // blocks 1..10: sounding
    auto* overtones = dynamic_cast<LayerThumbnail*>(editor.thumbnailList()->widget(0));
    ASSERT_TRUE(overtones);
    // Called directly and not through the menu, so the layer is gone at once; only the editor's
    // rows wait for settle().
    overtones->removeLayer();
    settle();
    ASSERT_EQ(stackNames(*definition), QStringList{"ADSR Dynamics"});
    // The sound rebuilds its voices in the block after a change, dropping what they played; a note
    // is heard from the block after that.
    runBlocks(1);
    // The rebuild has dropped the first note, so a new one is needed: silence now comes from the
    // missing overtones and not from the lack of a note.
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 67, 0.8f, 1.0f));
    runBlocks(9); // blocks 11..20: no layer gives the voices any overtone

    QMimeData data;
    data.setData(LayerPluginThumbnail::layerMimeType(), "core.HarmonicOvertones");
    // A drop at the top of the first row inserts at 0, which restores the original order with the
    // overtones above the dynamics.
    QDropEvent event(QPointF(20, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(editor.thumbnailList(), &event);
    settle();
    ASSERT_EQ(stackNames(*definition), (QStringList{"Harmonic Overtones", "ADSR Dynamics"}));
    EXPECT_EQ(thumbnailNames(editor), stackNames(*definition));
    // A new layer starts without overtones; its wizard's Apply gives it its default series.
    auto dropped = std::dynamic_pointer_cast<Timbrekit::HarmonicOvertones::Definition>(definition->layer(0));
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->overtTones().empty());
    dropped->applyWizardParameters();
    runBlocks(1);
    module->processMusicEvent(std::make_shared<Toneforge::NoteOn>(0, 69, 0.8f, 1.0f));
    runBlocks(9); // blocks 22..30: the dropped layer sounds again

    // output() stops the driver before it reads the file, so no more blocks can be run after this.
    const std::vector<float> samples = output();
    EXPECT_GT(peak(samples, 2, 11), 1e-3f);
    // Exactly zero, as no voice has an overtone to play. The range stops before block 21, which
    // rebuilds the voices for the dropped layer, and the last check starts at 23, leaving out the
    // first block of the third note. That check also shows that the recording goes on past the
    // silent part.
    EXPECT_EQ(peak(samples, 11, 21), 0.0f);
    EXPECT_GT(peak(samples, 23, 31), 1e-3f);
}

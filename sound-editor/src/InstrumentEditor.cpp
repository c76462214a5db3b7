/*
 * Mirrors the layer stack of a sound definition in two columns of rows and turns drops into
 * changes of that stack. A drop never touches the rows: it adds a layer to the definition, whose
 * listeners, one per column, queue the change, and each column then makes its own row on the GUI
 * thread. Both columns therefore take the same path whether a change comes from here or from
 * another thread.
 */
#include <ToneforgeUI/InstrumentEditor.h>

#include <ToneforgeUI/LayerPluginThumbnail.h>
#include <ToneforgeUI/LayerThumbnail.h>
#include <ToneforgeUI/LayerUI.h>

#include <Toneforge/LayerDefinition.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/SharedMutexLocker.h>

#include <Widgetry/VScrollArea.h>

#include <Basalt/Trace.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMap>
#include <QMimeData>
#include <QPointer>

namespace ToneforgeUI {

namespace {

// The payload of a drop as a trace may show it: printable ASCII as it is, every other byte as
// \xNN, and no more than the first 48 bytes.
QByteArray escapedForTrace(const QByteArray& data)
{
    constexpr int shown = 48;
    QByteArray text;
    for (int i = 0; i < data.size() && i < shown; ++i) {
        // Through a signed char, byte 0xe4 would be negative and print as a long row of f digits;
        // unsigned it gives \xe4. Bytes below 0x10 are padded, so a line feed becomes \x0a.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // The backslash is escaped as well, so a \x in the trace can only come from this function.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += char(c);
        else
            text += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    if (data.size() > shown)
        text += "...";
    return text;
}

} // namespace

// Told of stack changes on whatever thread made them, with the definition's mutex held: it only
// posts the change to its list, which applies it on the GUI thread. The list clears the back
// pointer (under the listener's own lock) before it goes, so no change is posted to a list that is
// being destroyed, and a change posted before is dropped with the list's pending events.
class InstrumentEditor::StackList::Listener : public Toneforge::SoundDefinition::Listener
{
public:
    Listener(StackList* list)
        : m_list(list)
    {
    }

    // Takes the same lock as the notifications, so it waits for one that is under way; once it
    // returns, nothing more is posted.
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_list = nullptr;
    }

    void layerAdded(int index) override
    {
        // Held until the change is posted, so the list cannot pass its detach() between the check
        // and the post.
        std::lock_guard lock(m_mutex);
        if (!m_list)
            return;
        // The layer is fetched now, while the index still fits the stack. With two layers added at
        // index 1 in quick succession, a lookup on the GUI thread would find the second layer for
        // both changes.
        std::shared_ptr<Toneforge::LayerDefinition> layer = m_list->definition()->layer(size_t(index));
        StackList* list = m_list;
        // Queued even when the change is made on the GUI thread: changes are then applied in the
        // order they were posted, which the indices depend on.
        QMetaObject::invokeMethod(
            list, [list, index, layer] { list->layerAdded(index, layer); }, Qt::QueuedConnection);
    }

    void layerRemoved(int index) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_list)
            return;
        StackList* list = m_list;
        QMetaObject::invokeMethod(list, [list, index] { list->deleteWidget(index); }, Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    StackList* m_list;
};

InstrumentEditor::StackList::StackList(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent)
    : VListWidget(parent)
    , m_definition(std::move(definition))
    , m_listener(std::make_shared<Listener>(this))
{
}

InstrumentEditor::StackList::~StackList()
{
    // Comes before the definition's mutex is taken, and gives its own lock back first. A notifying
    // thread holds the definition's mutex and then wants the listener's lock; holding them here in
    // the opposite order could deadlock.
    m_listener->detach();
    if (m_definition) {
        Toneforge::SharedMutexLocker lock(m_definition->mutex());
        m_definition->removeListener(m_listener);
    }
}

void InstrumentEditor::StackList::attach()
{
    if (!m_definition)
        return;
    std::vector<std::shared_ptr<Toneforge::LayerDefinition>> layers;
    {
        Toneforge::SharedMutexLocker lock(m_definition->mutex());
        m_definition->addListener(m_listener);
        layers = m_definition->layerDefinitions();
    }
    // Rows are built from the copy after the mutex is released, so slow editors hold up nobody. A
    // change arriving meanwhile waits in the event queue until all these rows exist, so its index
    // fits.
    for (std::shared_ptr<Toneforge::LayerDefinition>& layer : layers)
        appendWidget(createRow(std::move(layer)));
}

// Runs on the GUI thread. When createRow() returns null the row is added all the same, as later
// indices count it.
void InstrumentEditor::StackList::layerAdded(int index, std::shared_ptr<Toneforge::LayerDefinition> layer)
{
    if (layer)
        addWidget(index, createRow(std::move(layer)));
}

InstrumentEditor::ThumbNailsWidget::ThumbNailsWidget(
    std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent)
    : StackList(std::move(definition), parent)
{
    setAcceptDrops(true);
    // Called here and not in the StackList constructor, where createRow() is still pure virtual.
    // For the same reason a class derived from this one would not see its own createRow() used for
    // the first rows.
    attach();
}

InstrumentEditor::ThumbNailsWidget::~ThumbNailsWidget() = default;

QWidget* InstrumentEditor::ThumbNailsWidget::createRow(std::shared_ptr<Toneforge::LayerDefinition> layer)
{
    return new LayerThumbnail(std::move(layer));
}

void InstrumentEditor::ThumbNailsWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const bool ours = event->mimeData()->hasFormat(LayerPluginThumbnail::layerMimeType());
    Basalt::Trace::info("ThumbNailsWidget::dragEnterEvent # %d", ours ? 1 : 0);
    // Qt delivers moves and the drop only after the enter event was accepted, so entering runs the
    // same check as moving.
    followDrag(event);
}

void InstrumentEditor::ThumbNailsWidget::dragMoveEvent(QDragMoveEvent* event)
{
    followDrag(event);
}

void InstrumentEditor::ThumbNailsWidget::followDrag(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(LayerPluginThumbnail::layerMimeType())) {
        event->ignore();
        return;
    }
    // Accepted even where no drop position is found; the mark is then cleared, and a drop there
    // adds nothing.
    event->acceptProposedAction();
    const int index = dropIndexForPosition(event->position().toPoint());
    if (index >= 0)
        highlightDropPosition(index);
    else
        unhighLightDropPosition();
}

void InstrumentEditor::ThumbNailsWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    Basalt::Trace::info("ThumbNailsWidget::dragLeaveEvent");
    unhighLightDropPosition();
}

void InstrumentEditor::ThumbNailsWidget::dropEvent(QDropEvent* event)
{
    const QString type = LayerPluginThumbnail::layerMimeType();
    if (!event->mimeData()->hasFormat(type)) {
        event->ignore();
        unhighLightDropPosition();
        return;
    }
    const QByteArray payload = event->mimeData()->data(type);
    const QPointF position = event->position();
    Basalt::Trace::info("ThumbNailsWidget::dropEvent # [%s] [%f %f]", escapedForTrace(payload).constData(),
        position.x(), position.y());
    event->acceptProposedAction();
    const int index = dropIndexForPosition(position.toPoint());
    if (index >= 0)
        addLayerPlugin(index, payload);
    // Qt sends no leave event after a drop, so the mark has to be cleared here.
    unhighLightDropPosition();
}

void InstrumentEditor::ThumbNailsWidget::addLayerPlugin(int index, const QByteArray& payload)
{
    // Payloads of 40 bytes or more leave the id empty, which names no layer type.
    const Toneforge::LayerPluginId id(payload);
    std::shared_ptr<Toneforge::LayerDefinition> layer = Toneforge::LayerDefinition::create2(id);
    if (!layer) {
        Basalt::Trace::error("ThumbNailsWidget::addLayerPlugin # No layer of type [%s]",
            escapedForTrace(QByteArray(id.c_str())).constData());
        return;
    }
    // No row is made here: the listeners of both columns report the new layer, this column's
    // included.
    definition()->addLayer(index, std::move(layer));
}

InstrumentEditor::LayersWidget::LayersWidget(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent)
    : StackList(std::move(definition), parent)
{
    attach();
}

InstrumentEditor::LayersWidget::~LayersWidget() = default;

QWidget* InstrumentEditor::LayersWidget::createRow(std::shared_ptr<Toneforge::LayerDefinition> layer)
{
    return LayerUI::createUI(std::move(layer));
}

InstrumentEditor::InstrumentEditor(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent)
    : QWidget(parent)
    , m_definition(std::move(definition))
{
    auto* layout = new QHBoxLayout(this);

    m_paletteArea = new Widgetry::VScrollArea(this);
    m_paletteArea->setMinimumWidth(150);
    m_paletteArea->setMaximumWidth(150);
    m_paletteList = new Widgetry::VListWidget(m_paletteArea);
    m_paletteArea->setVWidget(m_paletteList);

    m_thumbnailArea = new Widgetry::VScrollArea(this);
    m_thumbnailArea->setMinimumWidth(150);
    m_thumbnailArea->setMaximumWidth(150);
    // Gets the member, since the parameter has been moved from.
    m_thumbnailList = new ThumbNailsWidget(m_definition, m_thumbnailArea);
    m_thumbnailArea->setVWidget(m_thumbnailList);

    m_layerArea = new Widgetry::VScrollArea(this);
    // Only a minimum, unlike the two columns fixed at 150, so this one takes up the extra width.
    m_layerArea->setMinimumWidth(400);
    // Attaches separately from the thumbnails. A layer added between the two is queued for the
    // thumbnails and already part of this list's first rows, so both end up equal.
    m_layerList = new LayersWidget(m_definition, m_layerArea);
    m_layerArea->setVWidget(m_layerList);

    layout->addWidget(m_paletteArea, 0);
    layout->addWidget(m_thumbnailArea, 0);
    layout->addWidget(m_layerArea, 0);

    fillPalette();
    setMinimumSize(500, 300);
}

// The child lists are deleted later, by the QWidget destructor, when m_definition is already gone;
// they can still unregister because each holds its own shared pointer.
InstrumentEditor::~InstrumentEditor() = default;

// Runs once, from the constructor, so a layer type registered later does not appear in an open
// editor.
void InstrumentEditor::fillPalette()
{
    // Of several plug-ins with one name the one registered last wins; the map sorts by name.
    QMap<QString, Toneforge::LayerPlugin*> byName;
    for (Toneforge::LayerPlugin* plugin : Toneforge::LayerPlugin::plugins())
        byName.insert(plugin->name(), plugin);
    for (auto entry = byName.cbegin(); entry != byName.cend(); ++entry)
        m_paletteList->appendWidget(new LayerPluginThumbnail(entry.key(), entry.value()->id(), nullptr));
}

} // namespace ToneforgeUI

#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <Toneforge/SoundDefinition.h>

#include <Widgetry/VListWidget.h>

#include <QWidget>

#include <memory>
#include <mutex>

namespace Widgetry {
class VScrollArea;
}

namespace ToneforgeUI {

// Edits the layer stack of one sound definition: a palette of every registered layer type, a column
// of thumbnails, one per layer, and a column with each layer's editor. A palette entry dragged onto
// the thumbnails adds a layer of its type there; a thumbnail's context menu removes its layer.
//
// The columns follow every change of the stack made through the definition's operations, from any
// thread: the definition's listeners only queue the change for the GUI thread, so neither a playing
// sound nor another thread ever waits on a widget. Reading the definition anew from a stream tells no
// listener, and the columns keep showing the former stack.
class TONEFORGEUI_EXPORT InstrumentEditor : public QWidget
{
public:
    // A column with one row per layer of the stack, kept in step with it.
    class TONEFORGEUI_EXPORT StackList : public Widgetry::VListWidget
    {
    public:
        StackList(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent);
        ~StackList() override;

        const std::shared_ptr<Toneforge::SoundDefinition>& definition() const { return m_definition; }

    protected:
        // Registers with the definition and takes the first rows under one hold of its mutex, so
        // that no change falls between them. Called by the derived constructor, once it can make rows.
        void attach();
        // The row widget of the layer; null, traced, when none can be made (the list keeps an empty row).
        [[nodiscard]] virtual QWidget* createRow(std::shared_ptr<Toneforge::LayerDefinition> layer) = 0;

    private:
        class Listener;
        void layerAdded(int index, std::shared_ptr<Toneforge::LayerDefinition> layer);

        std::shared_ptr<Toneforge::SoundDefinition> m_definition;
        std::shared_ptr<Listener> m_listener;
    };

    // The thumbnails; palette entries are dropped here.
    class TONEFORGEUI_EXPORT ThumbNailsWidget : public StackList
    {
    public:
        ThumbNailsWidget(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent);
        ~ThumbNailsWidget() override;

    protected:
        [[nodiscard]] QWidget* createRow(std::shared_ptr<Toneforge::LayerDefinition> layer) override;
        void dragEnterEvent(QDragEnterEvent* event) override;
        void dragMoveEvent(QDragMoveEvent* event) override;
        void dragLeaveEvent(QDragLeaveEvent* event) override;
        void dropEvent(QDropEvent* event) override;

    private:
        void followDrag(QDragMoveEvent* event);
        void addLayerPlugin(int index, const QByteArray& payload);
    };

    // The editors, one per layer; a layer whose editor cannot be made has an empty row.
    class TONEFORGEUI_EXPORT LayersWidget : public StackList
    {
    public:
        LayersWidget(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent);
        ~LayersWidget() override;

    protected:
        [[nodiscard]] QWidget* createRow(std::shared_ptr<Toneforge::LayerDefinition> layer) override;
    };

    InstrumentEditor(std::shared_ptr<Toneforge::SoundDefinition> definition, QWidget* parent);
    ~InstrumentEditor() override;

    Widgetry::VListWidget* paletteList() const { return m_paletteList; }
    ThumbNailsWidget* thumbnailList() const { return m_thumbnailList; }
    LayersWidget* layerList() const { return m_layerList; }

private:
    void fillPalette();

    std::shared_ptr<Toneforge::SoundDefinition> m_definition;
    Widgetry::VScrollArea* m_paletteArea;
    Widgetry::VScrollArea* m_thumbnailArea;
    Widgetry::VScrollArea* m_layerArea;
    Widgetry::VListWidget* m_paletteList;
    ThumbNailsWidget* m_thumbnailList;
    LayersWidget* m_layerList;
};

} // namespace ToneforgeUI

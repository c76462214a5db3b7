#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <Toneforge/LayerPluginId.h>

#include <QFrame>

class QMimeData;

namespace ToneforgeUI {

// A palette entry of the instrument editor: the display name of a layer type, dragged with the
// type's id as payload.
class TONEFORGEUI_EXPORT LayerPluginThumbnail : public QFrame
{
public:
    LayerPluginThumbnail(const QString& name, const Toneforge::LayerPluginId& id, QWidget* parent);
    ~LayerPluginThumbnail() override;

    const Toneforge::LayerPluginId& id() const { return m_id; }
    QString name() const;

    // "korvale/synth-layer-plugin"; the payload is the id's characters without the terminating zero.
    static QString layerMimeType();
    // The drag's data: the payload under the type above.
    QMimeData* createMimeData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Toneforge::LayerPluginId m_id;
    QPoint m_dragStart;
};

} // namespace ToneforgeUI

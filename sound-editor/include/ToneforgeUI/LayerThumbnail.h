#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <QFrame>

#include <memory>

namespace Toneforge {
class LayerDefinition;
}

namespace ToneforgeUI {

// One layer in the instrument editor's thumbnail column: the display name of its type, and a
// context menu that removes the layer from its sound.
class TONEFORGEUI_EXPORT LayerThumbnail : public QFrame
{
    Q_OBJECT

public:
    explicit LayerThumbnail(std::shared_ptr<Toneforge::LayerDefinition> definition);
    ~LayerThumbnail() override;

    const std::shared_ptr<Toneforge::LayerDefinition>& definition() const { return m_definition; }
    QString name() const;

public slots:
    // Takes the layer out of its sound; nothing happens once it has none.
    void removeLayer();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<Toneforge::LayerDefinition> m_definition;
};

} // namespace ToneforgeUI

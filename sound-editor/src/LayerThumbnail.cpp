/*
 * Shows one layer of a sound by the name of its type and offers its removal in a right-click menu.
 * Removal only takes the layer out of the sound it belongs to at that moment; the thumbnail does
 * not touch its own row.
 */
#include <ToneforgeUI/LayerThumbnail.h>

#include <Toneforge/LayerDefinition.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/SoundDefinition.h>

#include <Basalt/Trace.h>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ToneforgeUI {

LayerThumbnail::LayerThumbnail(std::shared_ptr<Toneforge::LayerDefinition> definition)
    : m_definition(std::move(definition))
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    // Reads m_definition, because the constructor parameter has already been moved from.
    auto* label = new QLabel(Toneforge::LayerPlugin::name(m_definition.get()), this);
    layout->addWidget(label);
    label->show();
}

LayerThumbnail::~LayerThumbnail() = default;

QString LayerThumbnail::name() const
{
    const auto* label = findChild<QLabel*>();
    return label ? label->text() : QString();
}

void LayerThumbnail::removeLayer()
{
    if (!m_definition)
        return;
    // A layer that belongs to no sound gives null here, and the request is ignored.
    if (std::shared_ptr<Toneforge::SoundDefinition> sound = m_definition->instrument())
        sound->removeLayer(m_definition);
}

void LayerThumbnail::mousePressEvent(QMouseEvent* event)
{
    Basalt::Trace::info("LayerThumbnail::mousePressEvent");
    if (event->button() != Qt::RightButton)
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction("Remove");
    // Removing runs once the menu and this handler have returned: the row of this very thumbnail
    // goes with the layer.
    connect(remove, &QAction::triggered, this, &LayerThumbnail::removeLayer, Qt::QueuedConnection);
    menu.exec(event->globalPosition().toPoint());
}

} // namespace ToneforgeUI

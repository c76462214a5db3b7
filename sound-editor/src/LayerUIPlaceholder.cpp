/*
 * Shows the type name of a layer definition in a label, for layers that have no editor plug-in;
 * LayerUI::createUI falls back to it.
 */
#include <ToneforgeUI/LayerUIPlaceholder.h>

#include <Toneforge/LayerDefinition.h>

#include <Basalt/Demangle.h>

#include <QLabel>
#include <QVBoxLayout>

namespace ToneforgeUI {

LayerUIPlaceholder::LayerUIPlaceholder()
    : m_label(new QLabel("LayerUIPlaceholder", this))
{
    // Type names are long; they wrap instead of being cut at the column's edge.
    m_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
}

LayerUIPlaceholder::~LayerUIPlaceholder() = default;

QString LayerUIPlaceholder::text() const
{
    return m_label->text();
}

// Accepts whatever it is given, so createUI does not fail on a placeholder; a null definition
// leaves just the words "Placeholder for ".
bool LayerUIPlaceholder::setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition)
{
    m_definition = std::move(definition);
    const QByteArray name = m_definition ? Basalt::typeName(*m_definition) : QByteArray();
    m_label->setText("Placeholder for " + QString::fromUtf8(name));
    return true;
}

} // namespace ToneforgeUI

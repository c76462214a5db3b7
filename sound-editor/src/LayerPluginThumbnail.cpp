/*
 * Shows the name of a layer plug-in and lets the user drag it out. A left press stores the start
 * point; once the pointer has moved far enough with the button down, a copy drag begins that
 * carries the plug-in's id under layerMimeType().
 */
#include <ToneforgeUI/LayerPluginThumbnail.h>

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ToneforgeUI {

LayerPluginThumbnail::LayerPluginThumbnail(const QString& name, const Toneforge::LayerPluginId& id, QWidget* parent)
    : QFrame(parent)
    , m_id(id)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(name, this);
    label->setWordWrap(true);
    layout->addWidget(label);
}

LayerPluginThumbnail::~LayerPluginThumbnail() = default;

QString LayerPluginThumbnail::name() const
{
    const auto* label = findChild<QLabel*>();
    return label ? label->text() : QString();
}

QString LayerPluginThumbnail::layerMimeType()
{
    return QStringLiteral("korvale/synth-layer-plugin");
}

QMimeData* LayerPluginThumbnail::createMimeData() const
{
    // The caller owns the result; in mouseMoveEvent the QDrag takes it over.
    auto* data = new QMimeData;
    data->setData(layerMimeType(), QByteArray(m_id.c_str()));
    return data;
}

void LayerPluginThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void LayerPluginThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes: with a start distance of 10, a move by (6, 4) starts
    // the drag and (5, 4) does not.
    if ((event->position().toPoint() - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeData());
    drag->exec(Qt::CopyAction);
}

} // namespace ToneforgeUI

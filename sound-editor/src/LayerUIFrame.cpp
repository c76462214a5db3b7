/*
 * Wraps a layer editor in a 400 by 400 frame, below a label with the editor's type name. The frame
 * becomes the editor's parent and so deletes it; without an editor the label stays empty.
 */
#include <ToneforgeUI/LayerUIFrame.h>

#include <ToneforgeUI/LayerUI.h>

#include <Basalt/Demangle.h>

#include <QLabel>

namespace ToneforgeUI {

LayerUIFrame::LayerUIFrame(QWidget* parent, LayerUI* ui)
    : QWidget(parent)
    , m_ui(ui)
{
    const QPalette own = palette();
    setAutoFillBackground(true);
    setPalette(own);
    setGeometry(0, 0, 400, 400);
    auto* label = new QLabel(this);
    if (m_ui) {
        m_ui->setParent(this);
        m_ui->setGeometry(10, 30, 380, 360);
        label->setText(QString::fromUtf8(Basalt::typeName(*m_ui)));
    }
    label->setGeometry(1, 1, 200, 20);
}

LayerUIFrame::~LayerUIFrame() = default;

} // namespace ToneforgeUI

#pragma once

#include <ToneforgeUI/toneforgeui_export.h>

#include <QWidget>

namespace ToneforgeUI {

class LayerUI;

// A 400 x 400 frame that shows one layer editor under a label with the editor's type, for a host
// that shows editors on their own. It takes the editor as its child.
class TONEFORGEUI_EXPORT LayerUIFrame : public QWidget
{
    Q_OBJECT

public:
    LayerUIFrame(QWidget* parent, LayerUI* ui);
    ~LayerUIFrame() override;

private:
    LayerUI* m_ui;
};

} // namespace ToneforgeUI

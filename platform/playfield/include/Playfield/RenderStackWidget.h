#pragma once

#include <Playfield/RenderStack.h>
#include <Playfield/playfield_export.h>

#include <QFrame>

namespace Playfield {

// A frame that draws a render stack over its background, the scene in its own pixels.
class PLAYFIELD_EXPORT RenderStackWidget : public QFrame
{
    Q_OBJECT

public:
    explicit RenderStackWidget(QWidget* parent = nullptr);
    ~RenderStackWidget() override;

    RenderStack& renderStack() { return m_stack; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RenderStack m_stack;
};

} // namespace Playfield

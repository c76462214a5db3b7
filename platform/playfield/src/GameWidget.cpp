/*
 * Passes a game's end and its finished record up to the enclosing GameControlWidget, looked up at
 * each call, and paints a stack of render objects inside a frame.
 */
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameWidget.h>
#include <Playfield/RenderStackWidget.h>

#include <Basalt/Trace.h>

#include <QPainter>

namespace Playfield {

GameWidget::GameWidget(QWidget* parent)
    : QWidget(parent)
{ }

GameWidget::~GameWidget() = default;

// The base widget has nothing running to stop.
void GameWidget::stopGame() { }

void GameWidget::gameFinished(std::shared_ptr<GameplayContext> context, int action)
{
    Basalt::Trace::info("GameWidget::gameFinished # %d", action);
    // Without a control parent the finish is only traced and the context is dropped.
    if (GameControlWidget* control = GameControlWidget::findGameControlParent(this))
        control->gameFinished(this, std::move(context), action);
}

void GameWidget::gameRecordReady(std::shared_ptr<GameplayContext> context)
{
    // Recording is left to the control widget, so its absence earns a warning.
    if (GameControlWidget* control = GameControlWidget::findGameControlParent(this))
        control->gameRecordReady(std::move(context));
    else
        Basalt::Trace::warning("GameWidget::gameRecordReady # No control widget, the game is not recorded");
}

void GameWidget::screenCaptureFinished(const QString& directory, const QString& pattern)
{
    // Turning the frames into a video is left to the person who asked for them.
    Basalt::Trace::info("GameWidget::screenCaptureFinished # frames %s/%s", directory.toUtf8().constData(),
        pattern.toUtf8().constData());
}

RenderStackWidget::RenderStackWidget(QWidget* parent)
    : QFrame(parent)
{ }

RenderStackWidget::~RenderStackWidget() = default;

void RenderStackWidget::paintEvent(QPaintEvent* event)
{
    // The frame is painted first, so the stack draws over it.
    QFrame::paintEvent(event);
    const QRectF area(rect());
    RenderObject::Context context(this, area, area, false);
    m_stack.render(context);
}

} // namespace Playfield

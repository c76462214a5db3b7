/*
 * Shows how many beats of a count-in are left and tells the widget once when it is over. The end
 * comes either from a final countdown change or from the time update has measured since the last
 * beat, and both ways meet in finishIfDue. The widget is learned from the first render onto one,
 * so an end reached before that is reported then.
 */
#include <Playfield/RenderCountdown.h>
#include <Playfield/UIColors.h>

#include <Basalt/Trace.h>

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace Playfield {

RenderCountdown::RenderCountdown(Scorebase::SongTime firstBarWithNotes)
    : m_firstBar(firstBarWithNotes)
{ }

void RenderCountdown::processCountdown(const GameStateCountdown& countdown)
{
    m_countdown = countdown;
    m_received = true;
    // The time is measured from the latest beat, which restarts the pulse and the wait for a late
    // hand-over.
    m_sinceBeat = 0.0;
    if (countdown.isFinal())
        m_finished = true;
    finishIfDue();
}

void RenderCountdown::processHeartbeat(const GameStateHeartbeat&)
{
    // The count-in goes by the beats it receives; a heartbeat only shows the logic is alive.
}

int RenderCountdown::beatsLeft() const
{
    if (!m_received || m_finished)
        return 0;
    // Beats count up to zero, so beat -3 means three left. Before the first beat and after the end
    // the answer is 0, and render draws nothing.
    return std::max(0, -m_countdown.beat());
}

void RenderCountdown::update(float seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0f)
        return;
    m_sinceBeat += seconds;
    // The last beat was -1: one beat after it the count-in is over even if the hand-over is late.
    if (m_received && !m_finished && m_countdown.beat() == -1 && m_countdown.beatSeconds() > 0.0
        && m_sinceBeat >= m_countdown.beatSeconds())
        m_finished = true;
    finishIfDue();
}

void RenderCountdown::finishIfDue()
{
    // Without a widget the end is not marked as notified, so the call from render can still
    // deliver it.
    if (!m_finished || m_notified || !m_widget)
        return;
    m_notified = true;
    Basalt::Trace::debug("RenderCountdown::finishIfDue # count-in over");
    // Queued because this can be reached from render: countDownReady then runs from the event
    // loop, not in the middle of painting.
    QMetaObject::invokeMethod(m_widget.data(), "countDownReady", Qt::QueuedConnection);
}

void RenderCountdown::render(Context& context)
{
    if (!m_widget) {
        // The target may be something other than a widget, such as a pixmap; the cast then gives
        // null and the next render tries again.
        if (auto* widget = dynamic_cast<QWidget*>(context.device())) {
            m_widget = widget;
            finishIfDue();
        }
    }
    const int left = beatsLeft();
    if (left <= 0)
        return;
    QPainter& painter = context.painter();
    const QRectF view = context.viewRect();
    // The lower limit keeps the division below from meeting a beat length of zero.
    const double beat = std::max(0.05, m_countdown.beatSeconds());
    // Runs from 0 on the beat to 1 one beat later and holds there if the next is late. Over that
    // time the radius shrinks from 0.2 to 0.16 of the view height and the disc's alpha falls from
    // 230 to 140.
    const double phase = std::clamp(m_sinceBeat / beat, 0.0, 1.0);
    // Each beat lands big and settles.
    const double radius = view.height() * (0.16 + 0.04 * (1.0 - phase));
    const QPointF centre = view.center();
    QColor disc = UIColors::instance().accent;
    disc.setAlpha(static_cast<int>(230 - 90 * phase));
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(centre, radius, radius);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(radius * 1.1)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
        QString::number(left));
}

} // namespace Playfield

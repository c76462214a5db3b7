/*
 * Draws a score plate whose number runs towards the latest total instead of jumping. A new total
 * sets the goal and, if it is higher, starts a flash; update() then moves the number and fades the
 * flash that render() shows as size and colour.
 */
#include <Playfield/GameStatePoints.h>
#include <Playfield/RenderPoints.h>
#include <Playfield/UIColors.h>

#include <algorithm>
#include <cmath>

namespace Playfield {

RenderPoints::RenderPoints() = default;

void RenderPoints::processPoints(const GameStatePoints& points)
{
    if (!std::isfinite(points.total()))
        return;
    if (points.total() > m_total)
        m_flash = 1.0f;
    m_total = points.total();
}

void RenderPoints::update(float seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        return;
    // Closes most of the gap in a quarter second, and never overshoots.
    const float k = 1.0f - std::exp(-seconds * 9.0f);
    // Over 0.25 seconds k is about 0.895, so 0 heads to 895 of 1000. Two steps of half that time
    // end at the same value, whatever the frame rate.
    m_shown += (m_total - m_shown) * k;
    // The approach alone slows down without arriving, and the floor in render() would keep showing
    // a point too few.
    if (std::fabs(m_total - m_shown) < 0.5f)
        m_shown = m_total;
    // A full flash fades in 0.4 seconds.
    m_flash = std::max(0.0f, m_flash - seconds * 2.5f);
}

void RenderPoints::render(Context& context)
{
    QPainter& painter = context.painter();
    const QRectF view = context.viewRect();
    const double h = view.height() * 0.075;
    const QRectF plate(view.right() - view.height() * 0.36, view.top() + view.height() * 0.03, view.height() * 0.32, h);
    painter.setPen(Qt::NoPen);
    QColor panel = UIColors::instance().panel;
    painter.setBrush(panel);
    painter.drawRoundedRect(plate, h * 0.3, h * 0.3);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(h * (0.62 + 0.12 * m_flash))));
    painter.setFont(font);
    painter.setPen(m_flash > 0.0f ? UIColors::instance().accent : UIColors::instance().text);
    painter.drawText(plate.adjusted(h * 0.3, 0, -h * 0.3, 0), Qt::AlignRight | Qt::AlignVCenter,
        QString::number(static_cast<long long>(std::floor(m_shown))));
}

} // namespace Playfield

/*
 * Collects pitch samples as ageing points and draws them as a trail that drifts left from the
 * current position. Samples are converted to a height when they arrive, update() ages and trims
 * them, and drawing places each at its age times the scale. The avatar variant shares all of this
 * and differs in its setup, width and fading.
 */
#include <Playfield/GameStatePitch.h>
#include <Playfield/PitchToPixel.h>
#include <Playfield/RenderPitch.h>
#include <Playfield/UIColors.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Playfield {

RenderPitch::RenderPitch(std::shared_ptr<PitchToPixel> mapping, const QRectF& area)
    : m_mapping(std::move(mapping))
    , m_area(area)
{ }

RenderPitch::~RenderPitch() = default;

void RenderPitch::prepare(const UserContext& user, float pitchScale, std::shared_ptr<PitchToPixel> mapping)
{
    m_user = user;
    // Update divides by the scale, so a zero, negative or non-finite value is ignored and the
    // former one stays. A null mapping likewise keeps the old one.
    if (std::isfinite(pitchScale) && pitchScale > 0.0f)
        m_scale = pitchScale;
    if (mapping)
        m_mapping = std::move(mapping);
}

void RenderPitch::processPitch(const GameStatePitch& pitch)
{
    Point point;
    // Unvoiced samples are stored too, because they break the line; without them the notes on both
    // sides of a rest would be joined.
    point.voiced = pitch.frequency() > 0.0f && std::isfinite(pitch.frequency()) && m_mapping;
    point.y = point.voiced ? m_mapping->frequencyToY(pitch.frequency()) : 0.0f;
    point.quality = std::isfinite(pitch.quality()) ? pitch.quality() : 0.0f;
    m_points.push_back(point);
}

void RenderPitch::update(float seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        return;
    for (Point& point : m_points)
        point.age += seconds;
    // Keep what fits left of the current position, plus a little.
    const double keep = (m_area.width() > 0.0 ? m_area.width() : 2000.0) / m_scale + 0.5;
    // An area 800 wide at scale 200 keeps points for 800 / 200 + 0.5 = 4.5 seconds. All points age
    // equally, so the oldest are at the front.
    while (!m_points.empty() && m_points.front().age > keep)
        m_points.pop_front();
    while (m_points.size() > 4096)
        m_points.pop_front();
}

void RenderPitch::drawTrail(Context& context, float width, bool ribbon)
{
    QPainter& painter = context.painter();
    const UIColors& colours = UIColors::instance();
    const Point* previous = nullptr;
    for (const Point& point : m_points) {
        if (previous && previous->voiced && point.voiced) {
            const QPointF a(m_currentX - previous->age * m_scale, previous->y);
            const QPointF b(m_currentX - point.age * m_scale, point.y);
            // A segment takes the colour of its newer end. In a ribbon, alpha falls with age: 127
            // at 1.5 seconds, then 38 from 2.55 seconds on.
            QColor colour = colours.quality(point.quality);
            if (ribbon)
                colour.setAlpha(static_cast<int>(255 * std::clamp(1.0 - point.age / 3.0, 0.15, 1.0)));
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(a, b);
        }
        previous = &point;
    }
    // The dot marks the newest sample and disappears while that sample is unvoiced.
    if (!m_points.empty() && m_points.back().voiced) {
        const Point& head = m_points.back();
        painter.setPen(QPen(Qt::white, width * 0.35));
        painter.setBrush(colours.accent);
        const double r = width * (ribbon ? 1.6 : 1.2);
        painter.drawEllipse(QPointF(m_currentX - head.age * m_scale, head.y), r, r);
    }
}

void RenderPitch::render(Context& context)
{
    drawTrail(context, 6.0f, false);
}

// Starts with no mapping, so samples count as unvoiced until prepare() supplies one. The empty
// area makes update() use its fallback width of 2000.
RenderAvatarTrail::RenderAvatarTrail()
    : RenderPitch(nullptr, QRectF())
{ }

void RenderAvatarTrail::prepare(float melodyScale, std::shared_ptr<PitchToPixel> mapping)
{
    RenderPitch::prepare(UserContext(), melodyScale, std::move(mapping));
}

void RenderAvatarTrail::render(Context& context)
{
    drawTrail(context, 14.0f, true);
}

} // namespace Playfield

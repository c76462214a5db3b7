/*
 * Draws an envelope over milliseconds and lets the mouse edit it. Pixels and envelope values are
 * converted by mapToGraph and mapFromGraph, which share the view start and the scale; scrolling
 * and zooming change only these two. Moving with no button held picks the highlighted point, and a
 * left drag then moves that point or, with none picked, the view, while Shift turns the drag into
 * a selection to zoom into. Edits go to the definition, and the next paint reads the points back
 * from it.
 */
#include <TimbrekitUI/ADSRGraph.h>

#include <Toneforge/SharedMutexLocker.h>

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace TimbrekitUI {

namespace {

QPen graphPen(QColor color)
{
    return QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

ADSRGraph::ADSRGraph(std::shared_ptr<Timbrekit::ADSRDynamics::Definition> definition, QWidget* parent)
    : QWidget(parent)
    , m_definition(std::move(definition))
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends moves only while a button is held, and no point would ever be
    // highlighted by hovering.
    setMouseTracking(true);
}

ADSRGraph::~ADSRGraph() = default;

int ADSRGraph::activeHeight() const
{
    return height() - m_bottomMargin;
}

QPointF ADSRGraph::mapToGraph(QPointF position) const
{
    // The inverse of mapFromGraph: at 2 pixels per millisecond and a view start of 100, x = 50
    // gives 50 / 2 + 100 = 125 ms. The level is held to 0..1 when the mouse leaves the graph, and
    // is 0 when there is no height to divide by.
    const float time = float(position.x()) / m_pixelsPerMillisecond + m_viewStart;
    const int active = activeHeight();
    const float level = active <= 0 ? 0.0f : std::clamp(float(active - position.y()) / float(active), 0.0f, 1.0f);
    return QPointF(time, level);
}

QPointF ADSRGraph::mapFromGraph(float timeMS, float level) const
{
    const int active = activeHeight();
    // Pixels count downwards, so level 1 lands at y = 0 and level 0 on the axis line.
    return QPointF((timeMS - m_viewStart) * m_pixelsPerMillisecond, active - active * level);
}

float ADSRGraph::tickSpacing(float pixelsPerMillisecond)
{
    // Tries 1, 2, 5, 10, 20, 50 and so on until neighbouring ticks are at least 60 pixels apart.
    // At 0.5 pixels per millisecond, 100 gives only 50 pixels, so the result is 200. The upper
    // bound ends the search for a vanishing scale.
    float spacing = 1.0f;
    if (pixelsPerMillisecond >= 60.0f)
        return spacing;
    while (spacing < 100000000.0f) {
        if (2 * spacing * pixelsPerMillisecond >= 60.0f)
            return 2 * spacing;
        if (5 * spacing * pixelsPerMillisecond >= 60.0f)
            return 5 * spacing;
        spacing *= 10;
        if (spacing * pixelsPerMillisecond >= 60.0f)
            return spacing;
    }
    return spacing;
}

std::vector<ADSRGraph::PointView> ADSRGraph::pointsNow() const
{
    std::vector<PointView> points;
    if (!m_definition)
        return points;
    Toneforge::SharedMutexLocker lock(m_definition->mutex());
    float time = 0.0f;
    for (const Timbrekit::ADSRDynamics::ControlPoint& point : m_definition->points()) {
        // The definition stores durations, the graph needs times since the start: durations of 10,
        // 20 and 30 become 10, 30 and 60.
        time += point.durationMS;
        points.push_back({time, point.level});
    }
    return points;
}

void ADSRGraph::mousePressEvent(QMouseEvent* event)
{
    const QPointF position = event->position().toPoint();
    m_pressPosition = position;
    m_lastMousePosition = position;
    if (event->button() == Qt::RightButton)
        openContextMenu(event->globalPosition());
}

void ADSRGraph::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position().toPoint();
    // Set again below only while Shift and the left button are held, so letting go of Shift in
    // mid-drag drops the selection.
    m_selecting = false;
    if (event->buttons() == Qt::NoButton) {
        highlightClosestControlPoint(position);
    } else if (event->buttons() & Qt::LeftButton) {
        if (event->modifiers() & Qt::ShiftModifier) {
            m_selecting = true;
            update();
        } else if (m_highlightedPoint < 0) {
            scrollView(position);
        } else {
            moveControlPoint(position);
        }
    }
    m_lastMousePosition = position;
}

void ADSRGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selecting) {
        zoomToSelection();
        m_selecting = false;
        update();
    } else if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        zoomOut(1.3f);
    }
}

void ADSRGraph::highlightClosestControlPoint(QPointF position)
{
    const std::vector<PointView> points = pointsNow();
    int candidate = -1;
    int limit = m_pickDistance;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF at = mapFromGraph(points[i].timeMS, points[i].level);
        const float distance = float(std::fabs(at.y() - position.y()) + std::fabs(at.x() - position.x()));
        // The distance is the sum of the horizontal and vertical gaps. A point must be nearer than
        // the pick distance to count, and of two equally near points the earlier one wins.
        if (float(limit) > distance) {
            candidate = int(i);
            limit = int(distance);
        }
    }
    if (candidate != m_highlightedPoint) {
        m_highlightedPoint = candidate;
        update();
    }
}

void ADSRGraph::moveControlPoint(QPointF position)
{
    const std::vector<PointView> points = pointsNow();
    const int index = m_highlightedPoint;
    if (index < 0 || size_t(index) >= points.size())
        return;
    const QPointF target = mapToGraph(position);
    // Keeps the point at least 1 ms after its predecessor, so dragging cannot reorder points. The
    // definition is given the change in time, not the time itself: with the predecessor at 100 and
    // this point at 150, a drag to 90 is held at 101 and passes on -49.
    const float lowerBound = index > 0 ? points[size_t(index) - 1].timeMS + 1.0f : 1.0f;
    const float time = std::max(lowerBound, float(target.x()));
    m_definition->updateControlPoint(size_t(index), time - points[size_t(index)].timeMS, float(target.y()));
    update();
}

void ADSRGraph::openContextMenu(QPointF globalPosition)
{
    QMenu menu(this);
    // Removal is offered only above three points, so this menu leaves at least three.
    if (m_highlightedPoint >= 0 && pointsNow().size() > 3)
        connect(menu.addAction("Remove control point"), &QAction::triggered, this, &ADSRGraph::removeControlPoint);
    connect(menu.addAction("Add control point"), &QAction::triggered, this, &ADSRGraph::addControlPoint);
    menu.exec(globalPosition.toPoint());
}

void ADSRGraph::addControlPoint()
{
    if (!m_definition)
        return;
    // Uses the spot of the click that opened the menu, not the place where the menu entry was
    // chosen.
    const QPointF at = mapToGraph(m_pressPosition);
    m_definition->addControlPoint(float(at.x()), float(at.y()));
    update();
}

void ADSRGraph::removeControlPoint()
{
    if (m_highlightedPoint < 0 || size_t(m_highlightedPoint) >= pointsNow().size())
        return;
    m_definition->erasePoint(size_t(m_highlightedPoint));
    // The old index would now stand for another point or for none, so nothing is highlighted until
    // the next hover.
    m_highlightedPoint = -1;
    update();
}

void ADSRGraph::scrollView(QPointF position)
{
    const float delta = float(position.x() - m_lastMousePosition.x()) / m_pixelsPerMillisecond;
    if (std::fabs(delta) <= 0.001f)
        return;
    // The contents follow the mouse, so a drag to the right moves the view start back, though not
    // before time 0.
    m_viewStart = std::max(m_viewStart - delta, 0.0f);
    update();
}

void ADSRGraph::setPixelsPerMillisecond(float pixelsPerMillisecond)
{
    m_pixelsPerMillisecond = std::clamp(pixelsPerMillisecond, minPixelsPerMillisecond, maxPixelsPerMillisecond);
}

void ADSRGraph::zoomOut(float factor)
{
    const float half = float(width()) * 0.5f;
    // Keeps the time at the middle of the widget in place: 400 pixels wide at scale 2 from 300,
    // the centre is 400 ms; at scale 1 the view then starts at 400 - 200 = 200.
    const float centre = half / m_pixelsPerMillisecond + m_viewStart;
    setPixelsPerMillisecond(m_pixelsPerMillisecond / factor);
    m_viewStart = std::max(centre - half / m_pixelsPerMillisecond, 0.0f);
    update();
}

void ADSRGraph::zoomToSelection()
{
    const float x0 = float(std::min(m_pressPosition.x(), m_lastMousePosition.x()));
    const float span = float(std::fabs(m_lastMousePosition.x() - m_pressPosition.x()));
    if (span < 10.0f)
        return;
    const float old = m_pixelsPerMillisecond;
    // Spreads the selection over the whole width: 100 of 400 pixels at scale 2 asks for scale 8.
    // The left edge was picked at the old scale and must be converted with that one.
    setPixelsPerMillisecond(float(width()) / span * old);
    m_viewStart = std::max(x0 / old + m_viewStart, 0.0f);
}

void ADSRGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(255, 255, 255));
    const std::vector<PointView> points = pointsNow();
    if (points.empty())
        return;
    if (m_selecting) {
        painter.fillRect(QRect(int(m_pressPosition.x()), 0, int(m_lastMousePosition.x() - m_pressPosition.x()), height()),
            QColor(200, 200, 200));
    }
    const int active = activeHeight();
    painter.setPen(graphPen(QColor(50, 50, 50)));
    painter.drawLine(QPointF(0, active), QPointF(width(), active));

    const float spacing = tickSpacing(m_pixelsPerMillisecond);
    // Starts at the last multiple of the spacing at or before the left edge, so a label partly out
    // of view is still drawn: a start of 250 with spacing 200 begins at 200.
    for (float tick = spacing * std::trunc(m_viewStart / spacing);; tick += spacing) {
        const float x = (tick - m_viewStart) * m_pixelsPerMillisecond;
        if (x > float(width()))
            break;
        painter.drawText(QRectF(x - 50, active, 100, m_bottomMargin), Qt::AlignHCenter | Qt::AlignVCenter,
            QString::number(qint64(tick)));
    }

    painter.setPen(graphPen(QColor(0, 200, 0)));
    // The curve rises from time 0 and level 0, an origin that is not among the stored points.
    QPointF previous = mapFromGraph(0.0f, 0.0f);
    for (const PointView& point : points) {
        const QPointF at = mapFromGraph(point.timeMS, point.level);
        painter.drawLine(previous, at);
        painter.drawEllipse(at, 3, 3);
        previous = at;
    }
    // The highlight dates from an earlier mouse move, so it is checked against the points just
    // read.
    if (m_highlightedPoint >= 0 && size_t(m_highlightedPoint) < points.size()) {
        const PointView& point = points[size_t(m_highlightedPoint)];
        painter.drawEllipse(mapFromGraph(point.timeMS, point.level), 5, 5);
    }
}

} // namespace TimbrekitUI

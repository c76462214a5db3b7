/*
 * Draws a horizontal slider with marked values on its groove and lets the mouse pick a value by
 * press or drag. Mouse positions pass through valueAt() into setValue(), which clamps, repaints
 * and signals on a change, while painting goes the other way through xOf(). Both directions share
 * margin(), so a point and its value agree up to snapping and rounding.
 */
#include <Widgetry/DottedSlider.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Widgetry {

DottedSlider::DottedSlider(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DottedSlider::setRange(float minimum, float maximum)
{
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    // Clamps the current value into the new bounds, which may emit valueChanged().
    setValue(m_value);
    update();
}

void DottedSlider::setValue(float value)
{
    // std::clamp lets a NaN through, and since a NaN equals nothing, not even itself, the test for
    // a change below would then pass on every call.
    if (std::isnan(value))
        return;
    const float clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
}

void DottedSlider::addDotValue(float value)
{
    m_dots.push_back(value);
    update();
}

QSize DottedSlider::sizeHint() const
{
    return QSize(200, 30);
}

QSize DottedSlider::minimumSizeHint() const
{
    return QSize(40, 16);
}

float DottedSlider::margin() const
{
    return std::max(4.0f, height() * 0.3f);
}

float DottedSlider::xOf(float value) const
{
    const float span = m_maximum - m_minimum;
    // An empty range puts every value at the left end instead of dividing by zero.
    const float share = span > 0.0f ? (value - m_minimum) / span : 0.0f;
    return margin() + share * (float(width()) - 2.0f * margin());
}

float DottedSlider::valueAt(float x) const
{
    const float usable = std::max(1.0f, float(width()) - 2.0f * margin());
    const float share = std::clamp((x - margin()) / usable, 0.0f, 1.0f);
    const float raw = m_minimum + share * (m_maximum - m_minimum);
    // A dot within half a margin of the pointer wins over the plain value, the one added first if
    // several are near: at height 30 the margin is 9, so the reach is 4.5 pixels. Elsewhere the
    // value is rounded to tenths.
    for (float dot : m_dots) {
        if (std::abs(xOf(dot) - x) <= margin() * 0.5f)
            return dot;
    }
    return std::round(raw * 10.0f) / 10.0f;
}

void DottedSlider::mousePressEvent(QMouseEvent* event)
{
    setValue(valueAt(float(event->position().x())));
    event->accept();
}

void DottedSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        setValue(valueAt(float(event->position().x())));
    event->accept();
}

void DottedSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const float cy = height() / 2.0f;
    const float radius = std::max(3.0f, height() * 0.25f);
    const QColor fg = palette().color(foregroundRole());
    QColor groove = fg;
    groove.setAlphaF(0.4f);
    painter.setPen(QPen(groove, std::max(2.0f, radius * 0.4f), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(xOf(m_minimum), cy), QPointF(xOf(m_maximum), cy));
    painter.setPen(Qt::NoPen);
    painter.setBrush(groove);
    for (float dot : m_dots)
        painter.drawEllipse(QPointF(xOf(dot), cy), radius * 0.5f, radius * 0.5f);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.setPen(QPen(fg, 1.5));
    painter.drawEllipse(QPointF(xOf(m_value), cy), radius, radius);
}

} // namespace Widgetry

/*
 * Paints a filter's roots in the complex plane: grey axes and the unit circle first, then zeros as
 * small circles and poles as squares. New parameters are only stored; the repaint that update()
 * schedules reads them.
 */
#include <SieveBenchUI/ZeroPoleWidget.h>

#include <QPainter>

#include <algorithm>

namespace SieveBenchUI {

ZeroPoleWidget::ZeroPoleWidget(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(100, 100);
}

void ZeroPoleWidget::setFilterParameters(const Sieve::IIR::FilterParameters<float>& parameters)
{
    m_parameters = parameters;
    update();
}

void ZeroPoleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(Qt::NoBrush);

    const int w = width();
    const int h = height();
    const double centreX = w / 2.0;
    const double centreY = h / 2.0;
    // Leaves room for roots outside the circle, up to about 1.43 radii along the shorter side.
    const double radius = 0.35 * std::min(w, h);
    painter.drawEllipse(QPointF(centreX, centreY), radius, radius);
    painter.drawLine(0, h / 2, w, h / 2);
    painter.drawLine(w / 2, 0, w / 2, h);

    // Below a width of 150 the markers shrink with the widget: 90 pixels give 3.
    const double marker = std::min(5.0, w / 30.0);
    for (const std::complex<float>& zero : m_parameters.zeros())
        painter.drawEllipse(QPointF(centreX + zero.real() * radius, centreY + zero.imag() * radius), marker / 2, marker / 2);
    for (const std::complex<float>& pole : m_parameters.poles())
        painter.drawRect(int(centreX + pole.real() * radius - marker / 2), int(centreY + pole.imag() * radius - marker / 2),
            int(marker), int(marker));
}

} // namespace SieveBenchUI

#include <SieveBenchUI/FrequencyResponse.h>

#include <Basalt/Trace.h>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

using Basalt::Trace;

namespace SieveBenchUI {

namespace {

// Levels are drawn in units of 10 dB below the maximum, no deeper than this.
constexpr float deepestUnits = 50.0f;

} // namespace

FrequencyResponse::FrequencyResponse(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(100, 100);
}

void FrequencyResponse::setFilterParameters(const Sieve::IIR::FilterParameters<float>& parameters)
{
    m_parameters = parameters;
    update();
}

void FrequencyResponse::setLogarithmicInUse(bool logarithmic)
{
    m_logarithmic = logarithmic;
    update();
}

float FrequencyResponse::frequencyAt(int x) const
{
    const float t = float(x) / float(width());
    if (!m_logarithmic)
        return m_lowestFrequency + t * (m_highestFrequency - m_lowestFrequency);
    const float low = std::log(m_lowestFrequency);
    // Held within the limits, which float rounding of the exponential would pass by a hundredth.
    return std::clamp(std::exp(low + t * (std::log(m_highestFrequency) - low)), m_lowestFrequency, m_highestFrequency);
}

float FrequencyResponse::amplitudeAt(float frequency) const
{
    return m_parameters.amplitudeResponseWithoutGainFactor(float(double(frequency) * 2.0 * std::numbers::pi / m_sampleRate));
}

// y of a response at `relative` times the maximum.
float FrequencyResponse::levelY(float relative) const
{
    const float h = float(height());
    if (!m_logarithmic)
        return h - 0.9f * h * relative;
    return h * std::min(deepestUnits, -2.0f * std::log10(relative)) / m_logarithmicRange;
}

void FrequencyResponse::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor("white"));

    const int w = width();
    m_amplitudes.resize(size_t(w) + 1);
    float maximum = 0.0f;
    for (int i = 0; i <= w; ++i) {
        m_amplitudes[size_t(i)] = amplitudeAt(frequencyAt(i));
        maximum = std::max(maximum, m_amplitudes[size_t(i)]);
    }
    if (!(maximum > 0.0f) || !std::isfinite(maximum)) {
        m_points.clear();
        return;
    }
    m_points.resize(size_t(w) + 1);
    for (int i = 0; i <= w; ++i)
        m_points[size_t(i)] = QPointF(i, levelY(m_amplitudes[size_t(i)] / maximum));

    if (m_cursorX >= 0 && m_logarithmic)
        drawReadout(painter, maximum);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPolyline(m_points.data(), int(m_points.size()));
}

void FrequencyResponse::drawReadout(QPainter& painter, float maximum)
{
    const int x = std::min(m_cursorX, width());
    const float frequency = frequencyAt(x);
    const float relative = amplitudeAt(frequency) / maximum;
    const QString text = QString::asprintf("%.2f Hz => %.2f dB", double(frequency), 20.0 * std::log10(double(relative)));
    Trace::info("FrequencyResponse::paintEvent # %d %s", x, qPrintable(text));
    // Anchored at the cursor's point of the curve, but kept on the widget: a readout near 0 dB would
    // otherwise stand above the top edge, one at the right edge past it.
    const QFontMetricsF metrics(painter.font());
    const double left = std::clamp(double(x), 0.0, std::max(0.0, width() - metrics.horizontalAdvance(text)));
    const double baseline = std::clamp(double(levelY(relative)), metrics.ascent(), std::max(metrics.ascent(), height() - metrics.descent()));
    painter.drawText(QPointF(left, baseline), text);
}

void FrequencyResponse::placeCursor(QMouseEvent* event)
{
    // Held within the width, so a drag past either edge reads out 20 Hz or 22050 Hz.
    m_cursorX = std::clamp(int(event->position().x()), 0, width());
    update();
}

void FrequencyResponse::mousePressEvent(QMouseEvent* event)
{
    placeCursor(event);
}

void FrequencyResponse::mouseMoveEvent(QMouseEvent* event)
{
    placeCursor(event);
}

} // namespace SieveBenchUI

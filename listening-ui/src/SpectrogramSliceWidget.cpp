/*
 * Plots how the magnitude of one frequency bin changes over time, on the same time axis as
 * Spectrogram2D when given that view's left edge and pixels per second. The setters just store a
 * value and request a repaint. paintEvent() walks the history from the left edge, scales the curve
 * to the largest magnitude it collected and draws it on a logarithmic height.
 */
#include <HearkenUI/SpectrogramSliceWidget.h>

#include <HearkenUI/SpectrumLooks.h>

#include <Signalry/FFTHistory.h>
#include <Widgetry/PaintUtils.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

SpectrogramSliceWidget::SpectrogramSliceWidget(std::shared_ptr<SpectrumLooks> looks,
    std::shared_ptr<Signalry::FFTHistory> history, QWidget* parent)
    : QWidget(parent)
    , m_looks(std::move(looks))
    , m_history(std::move(history))
{
    connect(m_history.get(), &Signalry::FFTHistory::sampleAdded, this, qOverload<>(&QWidget::update));
}

SpectrogramSliceWidget::~SpectrogramSliceWidget() = default;

void SpectrogramSliceWidget::setBin(int bin)
{
    // Not checked here: paintEvent() leaves the widget black for a bin outside the history.
    m_bin = bin;
    update();
}

void SpectrogramSliceWidget::setLeftEdgeSeconds(float seconds)
{
    m_leftEdge = seconds;
    update();
}

void SpectrogramSliceWidget::setPixelsPerSecond(float pixelsPerSecond)
{
    m_pixelsPerSecond = pixelsPerSecond;
    update();
}

void SpectrogramSliceWidget::visualizeSlice(float fromSeconds, float toSeconds, int bin)
{
    if (!(toSeconds > fromSeconds))
        return;
    m_leftEdge = fromSeconds;
    m_bin = bin;
    m_pixelsPerSecond = float(width()) / (toSeconds - fromSeconds);
    update();
}

float SpectrogramSliceWidget::secondsToX(float seconds) const
{
    return (seconds - m_leftEdge) * m_pixelsPerSecond + 5.0f * m_looks->fontSize();
}

void SpectrogramSliceWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const float f = m_looks->fontSize();
    Widgetry::PaintUtils::setFontSizePixels(painter, f);
    painter.fillRect(rect(), Qt::black);
    if (m_bin < 0 || m_bin >= m_history->binCount())
        return;

    m_curve.clear();
    const float perSecond = m_history->samplesPerSecond();
    float maximum = 0.0f;
    const int count = m_history->sampleCount();
    for (int k = std::max(0, m_history->secondsToFFTSample(m_leftEdge)); k < count; ++k) {
        const auto sample = m_history->sample(k);
        if (!sample || size_t(m_bin) >= sample->magnitudes().size())
            break;
        const float x = (float(k) / perSecond - m_leftEdge) * m_pixelsPerSecond + 5.0f * f;
        const float v = sample->magnitudes()[size_t(m_bin)];
        maximum = std::max(maximum, v);
        // y holds the raw magnitude for now, since the scale depends on a maximum known only after
        // the loop. Testing the edge after the append keeps one point beyond it, so the line
        // reaches the border.
        m_curve.append(QPointF(x, v));
        if (x > float(width()))
            break;
    }
    // Near silence is left unscaled instead of being blown up to full height.
    const float factor = maximum > 0.0001f ? 1.0f / maximum : 1.0f;
    const float floor = float(height()) - 1.2f * f;
    for (QPointF& point : m_curve) {
        const float v = factor * float(point.y());
        // Each factor of ten costs 100 pixels: the maximum sits at y = 0, a tenth of it at 100.
        // Tiny values go straight to the floor, which also keeps zero out of the logarithm.
        point.setY(v > 0.00001f ? std::min(-100.0f * std::log10(v), floor) : floor);
    }
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPolyline(m_curve);
    drawTimeMarks(painter);
}

void SpectrogramSliceWidget::drawTimeMarks(QPainter& painter)
{
    const float f = m_looks->fontSize();
    const QColor line = m_looks->isPatentImage() ? QColor(0, 0, 0) : QColor(100, 100, 100);
    Widgetry::PaintUtils::drawTimeMarks(painter, QRectF(0, 0, width(), height() - int(f)), 1.2f * f, line,
        m_looks->axisTextColor(), [this](float seconds) { return secondsToX(seconds); });
}

} // namespace HearkenUI

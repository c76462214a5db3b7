/*
 * Paints a scrolling, zoomable picture of an FFT history, with time across and frequency upwards.
 * Samples are kept as columns of a cached image, so a repaint usually converts just the new ones;
 * paintEvent() stretches the visible part over the graph and lays pitch lines, crosshair and axis
 * marks on top. The view is fixed by m_pixelsPerSecond, m_frequencyScale and the scroll bar
 * position. The left edge also depends on the recording's length and the widget's width, so it is
 * checked again through announceLeftEdge() after new samples, zooming and resizing.
 */
#include <HearkenUI/Spectrogram2D.h>

#include <HearkenUI/SpectrumLooks.h>

#include <Hearken/FFTPeakHistory.h>
#include <Signalry/FFTHistory.h>
#include <Widgetry/PaintUtils.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

namespace {

constexpr int scrollMaximum = 1000;
constexpr float gainStep = 1.2f;

} // namespace

// History and looks must not be null: updateScrollBarParameters() reads both before the
// constructor ends.
Spectrogram2D::Spectrogram2D(std::shared_ptr<SpectrumLooks> looks, std::shared_ptr<Signalry::FFTHistory> history,
    QWidget* parent)
    : QWidget(parent)
    , m_history(std::move(history))
    , m_looks(std::move(looks))
    , m_scrollBar(new QScrollBar(Qt::Horizontal, this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_scrollBar->setRange(0, scrollMaximum);
    m_scrollBar->setPageStep(100);
    m_scrollBar->raise();
    m_scrollBar->show();
    connect(m_history.get(), &Signalry::FFTHistory::sampleAdded, this, &Spectrogram2D::sampleAdded);
    connect(m_looks.get(), &SpectrumLooks::updated, this, qOverload<>(&QWidget::update));
    // Recording the edge before emitting keeps announceLeftEdge() from sending the same value
    // again.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this]() {
        m_announcedLeftEdge = leftEdgeSeconds();
        emit leftEdgeTimeUpdated(m_announcedLeftEdge);
        update();
    });
    updateScrollBarParameters();
}

Spectrogram2D::~Spectrogram2D() = default;

void Spectrogram2D::setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory)
{
    // Without this the replaced history, if still owned elsewhere, would go on triggering
    // sampleAdded().
    if (m_peakHistory)
        disconnect(m_peakHistory.get(), nullptr, this, nullptr);
    m_peakHistory = std::move(peakHistory);
    if (m_peakHistory)
        connect(m_peakHistory.get(), SIGNAL(sampleAdded()), this, SLOT(sampleAdded()));
    update();
}

float Spectrogram2D::topFrequency() const
{
    return m_history->sampleRate() * 0.5f;
}

void Spectrogram2D::setMaxFrequency(float hz)
{
    if (!(hz > 0.0f))
        return;
    // A scale of 1 shows every bin; at a sample rate of 48000, asking for 4000 Hz gives 24000 /
    // 4000 = 6.
    m_frequencyScale = topFrequency() / hz;
    update();
}

void Spectrogram2D::setTimeRange(float seconds)
{
    if (!(seconds > 0.0f) || width() <= 0)
        return;
    m_pixelsPerSecond = float(width()) / seconds;
    emit pixelsPerSecondUpdated(m_pixelsPerSecond);
    update();
    updateScrollBarParameters();
    // A new zoom changes visibleSeconds() and with it the left edge, though the scroll bar has not
    // moved.
    announceLeftEdge();
}

float Spectrogram2D::leftEdgeSeconds() const
{
    // With 60 seconds recorded, 10 visible and the bar at 500, the left edge is 0.5 * 50 = 25
    // seconds. A recording shorter than the view starts at 0, and a bar at its maximum follows the
    // end as samples arrive.
    const float fraction = float(m_scrollBar->value()) / float(m_scrollBar->maximum());
    return fraction * std::max(0.0f, m_history->durationSeconds() - visibleSeconds());
}

float Spectrogram2D::graphLeft() const
{
    return 5.0f * m_looks->fontSize();
}

float Spectrogram2D::graphWidth() const
{
    return float(width()) - graphLeft();
}

float Spectrogram2D::graphHeight() const
{
    const float f = m_looks->fontSize();
    return float(height()) - 1.2f * f - float(int(f));
}

float Spectrogram2D::fullSpectrumHeight() const
{
    return graphHeight() * m_frequencyScale;
}

float Spectrogram2D::visibleSeconds() const
{
    return graphWidth() / m_pixelsPerSecond;
}

float Spectrogram2D::frequencyToY(float hz) const
{
    const float g = graphHeight();
    // Bin 0 lies at the bottom edge. At scale 2 the middle bin lands on y = 0 and higher ones get
    // a negative y.
    return g - g * m_frequencyScale * m_history->frequencyToBin(hz) / float(m_history->binCount());
}

float Spectrogram2D::yToFrequency(float y) const
{
    const float g = graphHeight();
    return m_history->binToFrequency((g - y) / g / m_frequencyScale * float(m_history->binCount()));
}

int Spectrogram2D::yToBin(float y) const
{
    // A graph of no height has no bins to point at.
    const float bin = m_history->frequencyToBin(yToFrequency(y));
    // The clamp comes before the cast because converting a float outside int's range is undefined.
    // The result may still be negative or beyond the last bin, so receivers have to check it.
    return std::isfinite(bin) ? int(std::clamp(bin, -1e9f, 1e9f)) : 0;
}

float Spectrogram2D::secondsToX(float seconds) const
{
    return (seconds - leftEdgeSeconds()) * m_pixelsPerSecond + graphLeft();
}

// Not the inverse of secondsToX(): the result counts from the left edge, so callers add
// leftEdgeSeconds() for a time in the recording.
float Spectrogram2D::xToSeconds(float x) const
{
    return (x - graphLeft()) / m_pixelsPerSecond;
}

int Spectrogram2D::sampleIndex(QPoint point) const
{
    const int index = m_history->secondsToFFTSample(leftEdgeSeconds() + xToSeconds(float(point.x())));
    // Points right of the data select the last sample; an empty history gives a negative index.
    return std::min(m_history->sampleCount() - 1, index);
}

void Spectrogram2D::updateScrollBarParameters()
{
    const float f = m_looks->fontSize();
    m_scrollBar->setGeometry(int(5.0f * f), height() - int(f), int(float(width()) - 5.0f * f), int(f));
    const float duration = m_history->durationSeconds();
    // The page is the visible share of the recording: 10 of 60 seconds gives 166. The cap keeps
    // the value within int when the recording is very short.
    const int page = duration > 0.0f ? int(std::min(visibleSeconds() * scrollMaximum / duration, 1e9f))
                                     : m_scrollBar->maximum();
    m_scrollBar->setPageStep(std::max(0, page));
}

void Spectrogram2D::announceLeftEdge()
{
    const float left = leftEdgeSeconds();
    if (left == m_announcedLeftEdge)
        return;
    m_announcedLeftEdge = left;
    emit leftEdgeTimeUpdated(left);
}

void Spectrogram2D::sampleAdded()
{
    update();
    announceLeftEdge();
}

// Relies on sample 0 being present, which paintEvent() checks first. Column k holds sample k, and
// the lowest bin is in the bottom row. m_drawnColumns counts the finished columns.
void Spectrogram2D::updateImage()
{
    const int count = m_history->sampleCount();
    const int bins = int(m_history->sample(0)->magnitudes().size());
    if (m_image.height() != bins || m_image.width() < count) {
        // Doubling the width keeps copying rare as samples arrive one by one. A changed bin count
        // makes the old pixels useless, so drawing restarts at column 0.
        QImage grown(std::max(2 * m_image.width(), count), bins, QImage::Format_ARGB32);
        grown.fill(Qt::black);
        if (!m_image.isNull() && m_image.height() == bins && m_drawnColumns > 0) {
            QPainter copy(&grown);
            copy.drawImage(QPoint(0, 0), m_image, QRect(0, 0, m_drawnColumns, bins));
        } else {
            m_drawnColumns = 0;
        }
        m_image = grown;
    }
    // More drawn columns than samples means the history has shrunk, so everything is drawn again.
    const int first = (m_drawnColumns >= 1 && m_drawnColumns <= count) ? m_drawnColumns : 0;
    for (int column = first; column < count; ++column) {
        const auto sample = m_history->sample(column);
        // m_drawnColumns stays put, so the next paint tries again from this column.
        if (!sample)
            break;
        const std::vector<float>& magnitudes = sample->magnitudes();
        const int rows = std::min(bins, int(magnitudes.size()));
        for (int i = 0; i < rows; ++i)
            m_image.setPixel(column, bins - 1 - i, m_looks->toColor(m_gain * magnitudes[size_t(i)]));
        m_drawnColumns = column + 1;
    }
}

void Spectrogram2D::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const float f = m_looks->fontSize();
    const float left = graphLeft();
    const float g = graphHeight();
    Widgetry::PaintUtils::setFontSizePixels(painter, f);
    painter.fillRect(QRectF(left, 0, float(width()) - left, g), Qt::black);
    painter.fillRect(QRectF(0, 0, left, g), m_looks->axisTextBackgroundColor());
    painter.fillRect(QRectF(0, g, width(), 1.2f * f), m_looks->axisTextBackgroundColor());
    if (m_history->sampleCount() == 0 || !m_history->sample(0))
        return;

    updateImage();
    const float n = float(m_image.height());
    const float perSecond = m_history->samplesPerSecond();
    const float leftEdge = leftEdgeSeconds();
    // Row 0 is the highest bin, so zooming cuts from the top: with 1024 bins and scale 4, rows 768
    // to 1024 fill the graph.
    const QRectF source(QPointF(leftEdge * perSecond, n - n / m_frequencyScale),
        QPointF((visibleSeconds() + leftEdge) * perSecond, n));
    painter.drawImage(QRectF(left, 0, float(width()) - left, g), m_image, source);

    drawPitchOverlay(painter);
    drawCrosshair(painter);
    drawTimeMarks(painter);
    drawFrequencyMarks(painter);
}

// Joins each unbroken run of pitched samples into one line: frequencies 0, 220, 221, 0, 330 give a
// two-point line and a single point. Sample k is placed with the FFT history's rate, so both
// histories must advance together. The polygons are pooled in m_polylines, and just the first
// m_polylinesInUse belong to this paint.
void Spectrogram2D::drawPitchOverlay(QPainter& painter)
{
    m_polylinesInUse = 0;
    if (!m_peakHistory || !m_peaksShown)
        return;
    const float g = graphHeight();
    const float n = float(m_history->binCount());
    const float perSecond = m_history->samplesPerSecond();
    const float leftEdge = leftEdgeSeconds();
    float previous = 0.0f;
    const int count = m_peakHistory->sampleCount();
    for (int k = 0; k < count; ++k) {
        const auto peak = m_peakHistory->sample(k);
        const float hz = peak ? peak->estimate.frequency : 0.0f;
        if (hz != 0.0f) {
            if (previous == 0.0f) {
                if (m_polylinesInUse == int(m_polylines.size()))
                    m_polylines.resize(m_polylines.size() + 10);
                m_polylines[size_t(m_polylinesInUse++)].clear();
            }
            const float x = (float(k) / perSecond - leftEdge) * m_pixelsPerSecond + graphLeft();
            const float y = g - g * m_frequencyScale * m_history->frequencyToBin(hz) / n;
            m_polylines[size_t(m_polylinesInUse - 1)].append(QPointF(x, y));
        }
        previous = hz;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(graphLeft(), 0, graphWidth(), g));
    painter.setPen(QPen(m_looks->isRGB() ? QColor(255, 255, 255) : QColor(0, 200, 0), 2));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < m_polylinesInUse; ++i) {
        const QPolygonF& line = m_polylines[size_t(i)];
        if (line.size() == 1)
            painter.drawEllipse(line.first(), 2.0, 2.0);
        else
            painter.drawPolyline(line);
    }
    painter.restore();
}

void Spectrogram2D::drawCrosshair(QPainter& painter)
{
    if (m_mousePoint.x() <= 0 || m_mousePoint.y() <= 0 || !m_crosshairShown)
        return;
    const float x = float(m_mousePoint.x());
    const float y = float(m_mousePoint.y());
    painter.setPen(QColor(150, 150, 150));
    painter.drawLine(QPointF(graphLeft(), y), QPointF(width(), y));
    painter.drawLine(QPointF(x, 0), QPointF(x, graphHeight()));
    const QString text = QString::asprintf("%.3f secs\n%.2f Hz", double(leftEdgeSeconds() + xToSeconds(x)),
        double(yToFrequency(y)));
    painter.drawText(QRectF(x + 10, y - 50, 200, 100), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void Spectrogram2D::drawTimeMarks(QPainter& painter)
{
    const float f = m_looks->fontSize();
    const QColor line = m_looks->isPatentImage() ? QColor(0, 0, 0) : QColor(100, 100, 100);
    Widgetry::PaintUtils::drawTimeMarks(painter, QRectF(0, 0, width(), height() - int(f)), 1.2f * f, line,
        m_looks->axisTextColor(), [this](float seconds) { return secondsToX(seconds); });
}

float Spectrogram2D::frequencyMarkStep() const
{
    const float spacing = 1.5f * m_looks->fontSize();
    // Takes the first of 20, 25, 50, 100, 200, 250 and so on whose marks stand at least 1.5 font
    // sizes apart. With a font of 10 and 0.05 pixels per Hz, 250 Hz gives 12.5 pixels and 500
    // gives 25, so 500 wins.
    for (const double decade : {100.0, 1e3, 1e4, 1e5, 1e6, 1e7}) {
        for (const double factor : {0.2, 0.25, 0.5, 1.0}) {
            const float d = float(decade * factor);
            if (frequencyToY(0.0f) - frequencyToY(d) >= spacing)
                return d;
        }
    }
    return 0.0f;
}

void Spectrogram2D::drawFrequencyMarks(QPainter& painter)
{
    // A step of 0 would keep y at the bottom edge, and the loop below would never end.
    const float step = frequencyMarkStep();
    if (step <= 0.0f)
        return;
    const float f = m_looks->fontSize();
    for (int k = 0;; ++k) {
        const float hz = float(k) * step;
        const float y = frequencyToY(hz);
        if (!(y > 0.0f))
            break;
        painter.setPen(m_looks->axisTextColor());
        // The topmost label would be cut in half by the edge.
        if (int(y - f / 2) >= 0)
            painter.drawText(QRectF(0, int(y - f / 2), int(5 * f - f / 2), int(f)), Qt::AlignCenter,
                QStringLiteral("%1 Hz").arg(double(hz)));
        if (!m_looks->isPatentImage()) {
            painter.setPen(QColor(100, 100, 100));
            painter.drawLine(int(5 * f), int(y), width(), int(y));
        }
    }
}

void Spectrogram2D::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        m_gain *= gainStep;
        break;
    case Qt::Key_Minus:
        m_gain /= gainStep;
        break;
    case Qt::Key_C:
        m_looks->toNextColorType();
        break;
    case Qt::Key_F:
        // The shrink factor is about 1 / 1.2, so Shift+F undoes F.
        m_looks->scaleFont((event->modifiers() & Qt::ShiftModifier) ? 0.8333333f : 1.2f);
        break;
    case Qt::Key_M:
        m_crosshairShown = !m_crosshairShown;
        break;
    case Qt::Key_P:
        m_peaksShown = !m_peaksShown;
        break;
    default:
        return;
    }
    update();
}

void Spectrogram2D::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit pointSelected(sampleIndex(pos), yToBin(float(pos.y())));
    const bool moved = pos != m_mousePoint;
    m_mousePoint = pos;
    m_dragging = true;
    if (moved)
        update();
}

void Spectrogram2D::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() == Qt::NoButton) {
        m_dragging = false;
        return;
    }
    // A drag that began without a press here has no reference point yet, so this move only sets
    // one.
    if (!m_dragging) {
        m_dragging = true;
        m_mousePoint = pos;
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (shift) {
        const float below = float(height() - m_mousePoint.y());
        // Scales by the distance from the widget's bottom: in a height of 500, dragging from y 400
        // to 300 takes it from 100 to 200 and doubles the scale. A zero distance yields infinity
        // or NaN, which the test below refuses.
        const float scale = m_frequencyScale * float(height() - pos.y()) / below;
        if (below > 0.0f && std::isfinite(scale)) {
            m_frequencyScale = std::clamp(scale, 1.0f, 1000.0f);
            emit frequencyScaleUpdated(m_frequencyScale);
        }
    }
    emit pointSelected(sampleIndex(pos), yToBin(float(pos.y())));
    // Keeping both positions above 5 prevents division by zero and a zoom that collapses or turns
    // negative. Dragging from x 100 to 150 multiplies the zoom by 1.5.
    if (shift && m_mousePoint.x() > 5 && pos.x() > 5) {
        m_pixelsPerSecond *= float(pos.x()) / float(m_mousePoint.x());
        emit pixelsPerSecondUpdated(m_pixelsPerSecond);
    }
    m_mousePoint = pos;
    update();
    updateScrollBarParameters();
    announceLeftEdge();
}

void Spectrogram2D::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void Spectrogram2D::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollBarParameters();
    announceLeftEdge();
}

} // namespace HearkenUI

/*
 * Draws audio over time as one vertical line per pixel column, from the lowest to the highest
 * sample in it. A left click steps through four modes: 0 draws the whole signal, 1 and 2 draw the
 * first or second time buffer of the FFT window at the mouse, and 3 draws the second buffer of
 * every third window. The time scale is set from outside, and both kinds of drawing meet in
 * drawColumn.
 */
#include <HearkenUI/Waveform2D.h>

#include <Basalt/Trace.h>
#include <Signalry/FFTHistory.h>
#include <Widgetry/PaintUtils.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace HearkenUI {

namespace {

const QColor kWaveColour(155, 155, 155);
const QColor kMarksColour(50, 50, 50);

} // namespace

Waveform2D::Waveform2D(std::shared_ptr<Signalry::FFTHistory> history, QWidget* parent)
    : QWidget(parent)
    , m_history(std::move(history))
{
    setFocusPolicy(Qt::StrongFocus);
}

Waveform2D::~Waveform2D() = default;

void Waveform2D::setAudioSignal(const std::vector<float>& signal)
{
    m_signal = signal;
    update();
}

void Waveform2D::setPixelsPerSecond(float pixelsPerSecond)
{
    m_pixelsPerSecond = pixelsPerSecond;
    update();
}

float Waveform2D::secondsToX(float seconds) const
{
    // The inverse of xToSeconds: time 0 lies at the right edge of the margin kept for the units.
    return seconds * m_pixelsPerSecond + float(yUnitsWidth());
}

float Waveform2D::xToSeconds(float x) const
{
    return (x - float(yUnitsWidth())) / m_pixelsPerSecond;
}

float Waveform2D::samplesPerPixel() const
{
    // At 44100 samples per second and 100 pixels per second, a column covers 441 samples.
    return m_history->sampleRate() / m_pixelsPerSecond;
}

void Waveform2D::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Widgetry::PaintUtils::setFontSizePixels(painter, 18.0f);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(kWaveColour, 2));
    if (m_mode == 0)
        drawPCM(painter);
    else
        drawWindow(painter);
    // Drawn last, so the marks stay visible on top of the wave.
    Widgetry::PaintUtils::drawTimeMarks(painter, QRectF(rect()), float(xUnitsHeight()), kMarksColour, kMarksColour,
        [this](float seconds) { return secondsToX(seconds); });
}

void Waveform2D::drawCentreLine(QPainter& painter)
{
    const float m = float(height() - xUnitsHeight()) / 2.0f;
    painter.drawLine(yUnitsWidth(), int(m), width(), int(m));
}

void Waveform2D::drawColumn(QPainter& painter, int x, const std::vector<float>& buffer, size_t from, size_t to)
{
    const float m = float(height() - xUnitsHeight()) / 2.0f;
    // Starting both at 0 ties the column to the centre line, even for samples of one sign or an
    // empty range. With m = 100, a maximum of 0.5 and a minimum of -0.25 give a line from y = 50
    // to y = 125. The caller keeps to within the buffer.
    float maximum = 0.0f;
    float minimum = 0.0f;
    for (size_t i = from; i < to; ++i) {
        maximum = std::max(maximum, buffer[i]);
        minimum = std::min(minimum, buffer[i]);
    }
    painter.drawLine(x, int(m - maximum * m), x, int(m - minimum * m));
}

void Waveform2D::drawPCM(QPainter& painter)
{
    drawCentreLine(painter);
    const float s = samplesPerPixel();
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(s > 0.0f))
        return;
    for (int i = 0; i < width(); ++i) {
        const size_t from = size_t(float(i) * s);
        const size_t to = size_t(float(i + 1) * s);
        // Stops at the first column that reaches the end of the signal, so no read goes past it;
        // this also covers an empty signal.
        if (to >= m_signal.size())
            break;
        drawColumn(painter, i + yUnitsWidth(), m_signal, from, to);
    }
}

void Waveform2D::drawWindow(QPainter& painter)
{
    const int k = m_history->secondsToFFTSample(xToSeconds(float(m_mousePoint.x())));
    if (m_mode == 1 || m_mode == 2) {
        drawSingleWindow(painter, k);
        return;
    }
    const int first = std::max(0, m_history->secondsToFFTSample(0.0f));
    const int last = m_history->secondsToFFTSample(xToSeconds(float(width())));
    // Picks the one of the first three windows from which steps of 3 arrive at window k under the
    // mouse: with first = 0 and k = 7 it is 1, then 4, 7 and so on. Adding 3 before the second
    // remainder keeps the result from going negative when k lies before first.
    const int start = first + (((k - first) % 3) + 3) % 3;
    const int count = m_history->sampleCount();
    for (int index = 0; index < count; ++index) {
        if (index > last)
            break;
        if (index >= start && (index - start) % 3 == 0)
            drawSingleWindow(painter, index);
    }
}

void Waveform2D::drawSingleWindow(QPainter& painter, int index)
{
    if (const auto sample = m_history->sample(index))
        drawSingleWindow(painter, *sample);
}

void Waveform2D::drawSingleWindow(QPainter& painter, const Signalry::FFTSample& sample)
{
    drawCentreLine(painter);
    // Where the window starts on the time axis. Window 50 at 100 windows per second and 200 pixels
    // per second begins 100 pixels right of the margin.
    const float h = float(sample.index()) / m_history->samplesPerSecond() * m_pixelsPerSecond + float(yUnitsWidth());
    if (int(h) >= width())
        return;
    const std::vector<float>& buffer = sample.timeBuffer(m_mode == 1 ? 0 : 1);
    const float s = samplesPerPixel();
    for (int x = int(h); x < width(); ++x) {
        // The column counted from the start of the window. As h can have a fraction, x - h may be
        // slightly below zero in the first column, and the count must not turn negative before it
        // becomes a size_t.
        const float v = float(std::max(0, int(float(x) - h)));
        const size_t from = size_t(v * s);
        const size_t to = size_t((v + 1.0f) * s);
        if (to >= buffer.size())
            break;
        drawColumn(painter, x, buffer, from, to);
    }
}

void Waveform2D::mousePressEvent(QMouseEvent* event)
{
    // Stored for any button, while only the left one changes the mode and repaints.
    m_mousePoint = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    m_mode = (m_mode + 1) % 4;
    Basalt::Trace::info("Waveform2D::mousePressEvent # Mode = %d", m_mode);
    update();
}

} // namespace HearkenUI

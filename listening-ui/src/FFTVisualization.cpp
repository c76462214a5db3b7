/*
 * Draws the second spectrum of one sample from a shared FFT history as two curves around a middle
 * line, one for the first values of its pairs and one for the second. The setters and input
 * handlers store their value and ask for a repaint; paintEvent draws the curves, then the labels
 * and the readout. All horizontal positions of the data go through pixelsPerBin, so curves, labels
 * and clicks share one scale.
 */
#include <HearkenUI/FFTVisualization.h>

#include <Signalry/FFTHistory.h>
#include <Widgetry/PaintUtils.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace HearkenUI {

FFTVisualization::FFTVisualization(std::shared_ptr<Signalry::FFTHistory> history, QWidget* parent)
    : QWidget(parent)
    , m_history(std::move(history))
{
    setFocusPolicy(Qt::StrongFocus);
}

FFTVisualization::~FFTVisualization() = default;

void FFTVisualization::selectSampleIndex(int index)
{
    m_sampleIndex = index;
    update();
}

void FFTVisualization::setFrequencyScale(float scale)
{
    m_frequencyScale = scale;
    update();
}

// A scale of 1 spreads the spectrum over the width right of the label strip. With 1024 pixels
// there, a scale of 2 and 1024 values, thus 512 pairs, a bin takes 4 pixels. Without data the
// result is 1, which leaves xToBin a usable divisor.
float FFTVisualization::pixelsPerBin() const
{
    const auto sample = m_history->sample(m_sampleIndex);
    if (!sample || sample->spectrum2().empty())
        return 1.0f;
    // One point per pair of the second spectrum.
    return float(width() - yUnitsWidth()) * m_frequencyScale / float(sample->spectrum2().size() / 2);
}

float FFTVisualization::binToX(float bin) const
{
    return pixelsPerBin() * bin + float(yUnitsWidth());
}

float FFTVisualization::xToBin(float x) const
{
    return (x - float(yUnitsWidth())) / pixelsPerBin();
}

// The axis is reciprocal: frequency falls as the bin grows. At 48000 samples per second, bin 100
// gives 24000 / 100 = 240 Hz. Bins at or below zero give 0 instead of a division by zero.
float FFTVisualization::xToFrequency(float x) const
{
    if (!m_history->sample(m_sampleIndex))
        return 1.0f;
    const float bin = xToBin(x);
    return bin > 0.0f ? m_history->sampleRate() * 0.5f / bin : 0.0f;
}

void FFTVisualization::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Widgetry::PaintUtils::setFontSizePixels(painter, 18.0f);
    const int left = yUnitsWidth();
    const int band = xUnitsHeight();
    const float h = float(height() - band);
    painter.fillRect(QRect(left, 0, width() - left, int(h)), Qt::black);
    painter.fillRect(QRect(0, 0, left, int(h)), QColor(60, 60, 60));
    painter.fillRect(QRect(0, int(h), width(), band), QColor(60, 60, 60));
    const auto sample = m_history->sample(m_sampleIndex);
    if (!sample || sample->spectrum2().empty())
        return;

    const float middle = h / 2.0f;
    const float ppb = pixelsPerBin();
    // The largest value just reaches the edge: a middle of 200 and a maximum of 50 make k = 4. An
    // all-zero spectrum gets k = 0 and a flat line.
    const float k = sample->spectrum2MaxAbs() > 0.0f ? middle / sample->spectrum2MaxAbs() : 0.0f;
    const std::vector<float>& pairs = sample->spectrum2();
    m_real.clear();
    m_imaginary.clear();
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const float x = ppb * float(i / 2) + float(left);
        m_real.append(QPointF(x, middle - k * pairs[i]));
        m_imaginary.append(QPointF(x, middle - k * pairs[i + 1]));
    }
    painter.setPen(QColor(150, 150, 150));
    painter.drawLine(left, int(middle), width(), int(middle));
    painter.setPen(QColor(0, 255, 0));
    painter.drawPolyline(m_real);
    painter.setPen(QColor(255, 100, 0));
    painter.drawPolyline(m_imaginary);
    drawMarks(painter);
    drawReadout(painter, middle);
}

void FFTVisualization::drawMarks(QPainter& painter)
{
    const int band = xUnitsHeight();
    const float h = float(height() - band);
    // Starts one pixel in, because bin 0 has no frequency on this axis.
    for (int offset = 1; yUnitsWidth() + offset < width(); offset += 200) {
        const float x = float(yUnitsWidth() + offset);
        painter.setPen(QColor(60, 60, 60));
        painter.drawLine(int(x), 0, int(x), int(h));
        painter.setPen(Qt::white);
        painter.drawText(QRect(int(x - 50), int(h), 100, band), Qt::AlignHCenter | Qt::AlignBottom,
            QStringLiteral("%1 Hz").arg(double(xToFrequency(x))));
    }
}

void FFTVisualization::drawReadout(QPainter& painter, float middle)
{
    // The point (0, 0) counts as no position chosen.
    if (m_mousePoint.isNull())
        return;
    const int mx = m_mousePoint.x();
    const int bottom = height() - xUnitsHeight();
    QRect box(mx, int(middle), 200, 100);
    int flags = Qt::AlignTop;
    if (mx < width() / 2) {
        box.translate(5, 0);
        flags |= Qt::AlignLeft;
    } else {
        box.translate(-205, 0);
        flags |= Qt::AlignRight;
    }
    const float bin = xToBin(float(mx));
    painter.setPen(Qt::white);
    painter.drawText(box, flags, QString::asprintf("Bin = %.2f\nFreq = %.2f\n", double(bin), double(xToFrequency(float(mx)))));
    painter.drawLine(mx, 0, mx, bottom);
    const float ppb = pixelsPerBin();
    if (!(ppb > 0.0f) || !std::isfinite(bin))
        return;
    // Marks fractions of the clicked bin: for bin 120 and 3 divisions, bins 40 and 80, at 3 and
    // 1.5 times its frequency. With 0 or 1 divisions there is no line.
    for (int i = 1; i < m_divisions; ++i) {
        const int x = int(ppb * (float(i) * bin / float(m_divisions)) + float(yUnitsWidth()));
        painter.drawLine(x, 0, x, bottom);
    }
}

void FFTVisualization::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key < Qt::Key_0 || key > Qt::Key_9)
        return;
    m_divisions = key - Qt::Key_0;
    update();
}

void FFTVisualization::mousePressEvent(QMouseEvent* event)
{
    m_mousePoint = event->position().toPoint();
    update();
}

// Without mouse tracking Qt sends moves only while a button is held, so the readout follows a
// drag.
void FFTVisualization::mouseMoveEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

} // namespace HearkenUI

/*
 * Plots the magnitudes of one selected FFT sample against frequency, on a logarithmic scale whose
 * top is that sample's maximum. Sample and zoom are chosen through the setters, while keys and
 * mouse control the peak lines, divisions and readout. Changes are stored and followed by
 * update(), and paintEvent() fetches the sample afresh. It computes one pixels-per-bin value and
 * hands it to the drawing steps, so curve, peaks, axis and readout line up.
 */
#include "Spectrum2D.h"

#include <HearkenUI/SpectrumLooks.h>

#include <Basalt/Trace.h>
#include <Hearken/FFTPeakHistory.h>
#include <Signalry/FFTHistory.h>
#include <Widgetry/PaintUtils.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

Spectrum2D::Spectrum2D(std::shared_ptr<SpectrumLooks> looks, std::shared_ptr<Signalry::FFTHistory> history,
    QWidget* parent)
    : QWidget(parent)
    , m_history(std::move(history))
    , m_looks(std::move(looks))
{
    setFocusPolicy(Qt::StrongFocus);
    connect(m_history.get(), &Signalry::FFTHistory::sampleAdded, this, &Spectrum2D::sampleAdded);
    connect(m_looks.get(), &SpectrumLooks::updated, this, qOverload<>(&QWidget::update));
}

Spectrum2D::~Spectrum2D() = default;

void Spectrum2D::sampleAdded()
{
    update();
}

void Spectrum2D::selectSampleIndex(int index)
{
    Basalt::Trace::debug("Spectrum2D::selectSampleIndex # %d", index);
    // Stored unchecked; paintEvent() stops after the background when the history returns no sample
    // for it.
    m_sampleIndex = index;
    update();
}

void Spectrum2D::setFrequencyScale(float scale)
{
    m_frequencyScale = scale;
    update();
}

void Spectrum2D::setMaxFrequency(float hz)
{
    if (!(hz > 0.0f))
        return;
    // At a sample rate of 44100, a limit of 5512.5 Hz gives 22050 / 5512.5 = 4, so a quarter of
    // the bins fills the graph.
    m_frequencyScale = m_history->sampleRate() * 0.5f / hz;
    update();
}

void Spectrum2D::setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory)
{
    if (m_peakHistory)
        disconnect(m_peakHistory.get(), nullptr, this, nullptr);
    m_peakHistory = std::move(peakHistory);
    if (m_peakHistory)
        connect(m_peakHistory.get(), SIGNAL(sampleAdded()), this, SLOT(sampleAdded()));
    update();
}

float Spectrum2D::graphLeft() const
{
    return 5.0f * m_looks->fontSize();
}

float Spectrum2D::pixelsPerBin() const
{
    const auto sample = m_history->sample(m_sampleIndex);
    // The fallback of 1 lets mousePressEvent() divide by the result even with no sample.
    if (!sample || sample->magnitudes().empty())
        return 1.0f;
    // With 1000 pixels, a font of 10, scale 2 and 1024 bins, a bin takes 950 * 2 / 1024, about
    // 1.86 pixels.
    return (float(width()) - graphLeft()) * m_frequencyScale / float(sample->magnitudes().size());
}

void Spectrum2D::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const float f = m_looks->fontSize();
    const float left = graphLeft();
    painter.fillRect(QRect(0, 0, int(left), height()), m_looks->axisTextBackgroundColor());
    painter.fillRect(QRect(int(left), 0, int(float(width()) - left), height()), m_looks->graphBackgroundColor());
    const auto sample = m_history->sample(m_sampleIndex);
    if (!sample)
        return;
    const float ppb = pixelsPerBin();
    Widgetry::PaintUtils::setFontSizePixels(painter, f);
    drawGrid(painter);
    // The logarithm of the maximum needs a value above zero; an all-zero sample gets the grid but
    // no curve.
    if (sample->spectrumMax() > 0.0f)
        drawCurve(painter, sample->magnitudes(), std::log10(sample->spectrumMax()), ppb);
    drawPeaks(painter, ppb);
    drawDivisions(painter);

    Widgetry::PaintUtils::setFontSizePixels(painter, f);
    // Painted after the curve and lines so that the strip covers their lower ends. The readout
    // comes last to stay on top.
    painter.fillRect(QRectF(0, height() - 1.2f * f, width(), 1.2f * f), m_looks->axisTextBackgroundColor());
    Widgetry::PaintUtils::drawFrequencyMarks(painter, QRectF(0, 0, width(), height()), 1.2f * f,
        m_looks->axisTextColor(), m_looks->axisTextColor(),
        [this, ppb, left](float hz) { return m_history->frequencyToBin(hz) * ppb + left; });
    drawReadout(painter, sample->magnitudes(), ppb);
}

void Spectrum2D::drawGrid(QPainter& painter)
{
    const float f = m_looks->fontSize();
    const float g = 0.2f * float(height());
    if (!(g > 0.0f))
        return;
    // The labels are relative to the sample's maximum at the top edge, unlike the dB in
    // drawReadout(), which is taken from the magnitude itself.
    for (int l = 1; float(l) * g < float(height()); ++l) {
        const float y = float(l) * g;
        painter.setPen(m_looks->axisLineColor());
        painter.drawLine(QPointF(graphLeft(), y), QPointF(width(), y));
        painter.setPen(m_looks->axisTextColor());
        // Magnitudes are amplitudes: a decade of them, a fifth of the height, is 20 dB.
        painter.drawText(QRectF(0, y - f, graphLeft() - 5, 2 * f), Qt::AlignCenter,
            QStringLiteral("%1 db").arg(-20 * l));
    }
}

void Spectrum2D::drawCurve(QPainter& painter, const std::vector<float>& magnitudes, float top, float ppb)
{
    const float h = float(height());
    QPolygonF curve;
    for (size_t i = 0; i < magnitudes.size(); ++i) {
        const float x = ppb * float(i) + graphLeft();
        const float m = magnitudes[i];
        // A magnitude of a hundredth of the maximum is two decades down and lands at 0.4 of the
        // height. Zero has no logarithm and goes to the bottom.
        const float y = m > 0.0f ? std::max(0.0f, (top - std::log10(m)) * 0.2f * h) : h;
        curve.append(QPointF(x, y));
        if (x > float(width()))
            break;
    }
    painter.setPen(QPen(m_looks->graphLineColor(), std::max(1.0, 0.001 * width())));
    painter.drawPolyline(curve);
}

void Spectrum2D::drawPeaks(QPainter& painter, float ppb)
{
    if (!m_peakHistory || !m_peaksShown)
        return;
    // The same index is used in both histories, so peak sample k must belong to FFT sample k.
    const auto peaks = m_peakHistory->sample(m_sampleIndex);
    if (!peaks)
        return;
    Basalt::Trace::debug("Spectrum2D::paintEvent # %d peaks %.2f Hz", int(peaks->peaks.size()),
        double(peaks->estimate.frequency));
    const float h = float(height());
    for (const auto& peak : peaks->peaks) {
        const float x = ppb * float(peak.bin) + graphLeft();
        painter.setPen(QPen(m_looks->spectrumBinColor(), 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        // The refined position ends halfway down, so the thin line of peak.bin stays visible below
        // it even when both coincide.
        const float refined = ppb * peak.refinedBin + graphLeft();
        painter.setPen(QPen(m_looks->spectrumOptimizedBinColor(), 5));
        painter.drawLine(QPointF(refined, 0), QPointF(refined, h / 2));
    }
}

// Splits the span from 0 Hz to the pointer into m_divisions equal parts. With 3 divisions and the
// pointer at 660 Hz, the lines fall on 220 and 440 Hz: set on a third harmonic, it shows the
// fundamental, which drawReadout() prints as Base.
void Spectrum2D::drawDivisions(QPainter& painter)
{
    if (m_divisions <= 1 || m_mousePoint.isNull() || float(m_mousePoint.x()) <= graphLeft())
        return;
    painter.setPen(QPen(m_looks->spectrumBinColor(), 5));
    const float span = float(m_mousePoint.x()) - graphLeft();
    for (int i = 1; i < m_divisions; ++i) {
        const float x = graphLeft() + float(i) * span / float(m_divisions);
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}

void Spectrum2D::drawReadout(QPainter& painter, const std::vector<float>& magnitudes, float ppb)
{
    if (m_mousePoint.isNull() || !m_readoutShown)
        return;
    const float f = m_looks->fontSize();
    const float h = float(height());
    const float bin = (float(m_mousePoint.x()) - graphLeft()) / ppb;
    const float hz = m_history->binToFrequency(bin);
    // Outside the bins there is no magnitude to read: the readout says -inf.
    const bool inside = bin >= 0.0f && size_t(bin) < magnitudes.size();
    // A magnitude of 0.1 reads as -20 dB, whatever the sample's maximum is.
    const double db = inside ? 20.0 * std::log10(double(magnitudes[size_t(bin)])) : -INFINITY;
    QString text = m_divisions >= 1
        ? QString::asprintf("Bin = %.3f\nHz = %.2f\ndB = %.2f\nBase = %.2f", double(bin), double(hz), db,
              double(hz) / m_divisions)
        : QString::asprintf("Bin = %.3f\nHz = %.2f\ndB = %.2f", double(bin), double(hz), db);
    const int half = int(0.5 * width());
    const int mx = m_mousePoint.x();
    const int my = m_mousePoint.y();
    const bool right = mx > half;
    const int flags = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // Text goes to the side of the pointer with more room: left of it in the right half, right of
    // it otherwise.
    const QRect area = right ? QRect(0, my - 35, mx - 10, 70) : QRect(mx + 10, my - 35, half - 10, 70);

    painter.setPen(QPen(m_looks->spectrumBinColor(), 5));
    painter.drawLine(QPointF(mx, 0), QPointF(mx, int(h - 1.2f * f)));

    QRect box = painter.boundingRect(area, flags, text);
    if (box.top() < 5)
        box.moveTop(5);
    else if (box.bottom() > h - 5)
        box.moveBottom(int(h - 5));
    painter.setBrush(QColor(20, 20, 20, 150));
    painter.setPen(QColor(50, 50, 50, 150));
    painter.drawRect(box);
    painter.setPen(Qt::white);
    painter.drawText(box, flags, text);
}

void Spectrum2D::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Digits set m_divisions: 0 turns divisions off, 1 adds just the Base line to the readout, and
    // 2 or more also draw lines.
    if (key == Qt::Key_M)
        m_readoutShown = !m_readoutShown;
    else if (key == Qt::Key_S)
        m_peaksShown = !m_peaksShown;
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        m_divisions = key - Qt::Key_0;
    else
        return;
    update();
}

void Spectrum2D::mouseMoveEvent(QMouseEvent* event)
{
    // Without mouse tracking, Qt delivers moves only while a button is held.
    m_mousePoint = event->position().toPoint();
    update();
}

void Spectrum2D::mousePressEvent(QMouseEvent* event)
{
    m_mousePoint = event->position().toPoint();
    const float bin = (float(m_mousePoint.x()) - graphLeft()) / pixelsPerBin();
    update();
    Basalt::Trace::info("Spectrum2D::mousePressEvent # bin = %.3f - hz = %.2f", double(bin),
        double(m_history->binToFrequency(bin)));
}

} // namespace HearkenUI

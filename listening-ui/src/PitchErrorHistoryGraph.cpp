/*
 * Plots how far recent pitches were from the nearest key, newest at the right, with one repaint
 * per added estimate. paintEvent walks the history backwards and collects points into a line,
 * which it breaks at silence and at jumps. The accuracy model holds one pitch at a time, so its
 * results must be read before the next putPitch.
 */
#include <HearkenUI/PitchErrorHistoryGraph.h>
#include <HearkenUI/TuningAccuracy.h>

#include <Hearken/PitchHistoryMonophonic.h>
#include <Toneforge/NoteOn.h>
#include <Widgetry/PaintUtils.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace HearkenUI {

PitchErrorHistoryGraph::PitchErrorHistoryGraph(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                                               std::shared_ptr<TuningAccuracy> accuracy, QWidget* parent)
    : QFrame(parent)
    , m_history(std::move(history))
    , m_accuracy(std::move(accuracy))
{
    if (m_history)
        connect(m_history.get(), &Hearken::PitchHistoryMonophonic::estimateAdded, this, [this] { estimateAdded(); });
    setMinimumSize(100, 30);
}

PitchErrorHistoryGraph::~PitchErrorHistoryGraph() = default;

// At least 2 pixels per estimate; above 480 pixels the width holds 240 steps, so 1200 gives 5.
float PitchErrorHistoryGraph::stepForWidth(int width)
{
    return std::max(2.0f, float(width) / 240.0f);
}

void PitchErrorHistoryGraph::estimateAdded()
{
    update();
}

void PitchErrorHistoryGraph::paintEvent(QPaintEvent*)
{
    if (!m_history || !m_accuracy || m_history->isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const float W = float(width());
    const float H = float(height());
    const float h = H / 2;

    painter.setPen(Qt::transparent);
    painter.setBrush(m_approveColor);
    // One semitone spans the full height, so this band covers 0.1 semitone to either side and the
    // lines lie 0.1 apart.
    painter.drawRect(QRectF(0, 0.8 * h, W, 0.4 * h));
    painter.setPen(m_lineColor);
    for (int i = -4; i <= 4; ++i) {
        const float y = h + float(i) * 0.2f * h;
        painter.drawLine(QPointF(0, y), QPointF(W, y));
    }
    const QColor foreground = palette().color(foregroundRole());
    painter.setPen(QPen(foreground, 3));
    painter.setBrush(foreground);

    const float step = stepForWidth(width());
    const float dot = std::max(3.0f, 0.05f * H);
    const float limit = h - 2;
    const float jumpLimit = 0.25f * h;
    float x = W - 2 * dot;
    m_line.clear();

    // Draws the pending line, naming a long one, and leaves a gap of one step after it.
    auto closeLine = [&] {
        if (m_line.size() >= 2) {
            painter.drawPolyline(m_line);
            if (m_line.size() >= 10)
                drawPitchName(painter, m_line.back(), m_lastPitch);
            // The line is built from new to old, so its last point is the oldest and m_lastPitch
            // is its pitch.
            x -= step;
        }
        m_line.clear();
    };

    bool newest = true;
    for (auto it = std::make_reverse_iterator(m_history->end()); it != std::make_reverse_iterator(m_history->begin());
         ++it) {
        // Goes one step past the left edge so that the line reaches it.
        if (x < -step)
            break;
        const float frequency = it->frequency;
        // Written as a negation so that NaN also counts as silence.
        if (!(frequency >= 1.0f)) {
            closeLine();
            m_lastY = -1;
            m_lastPitch = -1;
        } else {
            m_accuracy->putPitch(frequency, m_a4RefHz);
            const float c = std::clamp(m_accuracy->offsetSemitones(), -0.5f, 0.5f);
            // Sharp is up: at a height of 200, an offset of 0.25 gives y = 50, and 0.5 is limited
            // to y = 2.
            const float y = h + std::clamp(-c * H, -limit, limit);
            const float jump = m_lastPitch > 1
                ? std::abs(Toneforge::NoteOn::frequencyToKeyF(frequency, m_a4RefHz)
                           - Toneforge::NoteOn::frequencyToKeyF(m_lastPitch, m_a4RefHz))
                : 0.0f;
            // Both tests are needed: notes an octave apart can share one y. Values left from the
            // last paint do no harm, as closing an empty line does nothing.
            if ((m_lastY >= 0 && std::abs(y - m_lastY) > jumpLimit) || jump > 0.25f)
                closeLine();
            m_line.append(QPointF(x, y));
            if (newest)
                painter.drawEllipse(QPointF(x, y), dot, dot);
            x -= step;
            m_lastY = y;
            m_lastPitch = frequency;
        }
        newest = false;
    }
    if (m_line.size() >= 2)
        painter.drawPolyline(m_line);
}

void PitchErrorHistoryGraph::drawPitchName(QPainter& painter, QPointF point, float pitchHz)
{
    m_accuracy->putPitch(pitchHz, m_a4RefHz);
    const float c = std::clamp(m_accuracy->offsetSemitones(), -0.5f, 0.5f);
    const QString name = Toneforge::NoteOn::keyToNoteName(m_accuracy->key());
    const float size = 0.15f * float(height());
    // Near the top and just below the centre the name goes under the point, otherwise above it,
    // which keeps it away from the edges and the centre line.
    if (c > 0.25f || (c > -0.25f && c <= 0.0f))
        Widgetry::PaintUtils::drawTextBelowPoint(painter, point, name, size);
    else
        Widgetry::PaintUtils::drawTextAbovePoint(painter, point, name, size);
}

} // namespace HearkenUI

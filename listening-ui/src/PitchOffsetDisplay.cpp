/*
 * Draws a tuning dial: a needle on a pie-shaped scale shows how far the newest pitch lies from its
 * note. New estimates only request a repaint, and paintEvent() passes the frequency to the shared
 * TuningAccuracy and turns the returned offset into an angle. That angle is kept, so during
 * silence the needle rests at its last position in the inactive colour. The scale is painted
 * before the null checks and so appears even without a history.
 */
#include <HearkenUI/PitchOffsetDisplay.h>
#include <HearkenUI/TuningAccuracy.h>

#include "FitBox.h"

#include <Hearken/PitchHistoryMonophonic.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

namespace {

constexpr float pi = 3.14159265358979f;
// Half a semitone reaches the end of the arc.
constexpr float radiansPerSemitone = 0.6f * pi;
// Tested against m_needleAngle, whose readings stay within 0.3 pi either way, so a value below
// this cannot come from a reading.
constexpr float noNeedleSemitones = -500.0f;

// A pie of radius r around the pivot from angle a to angle b, counted from straight up.
void drawPie(QPainter& painter, QPointF pivot, float r, float a, float b)
{
    // QPainter counts sixteenths of a degree anticlockwise from three o'clock, hence the added
    // quarter turn. From -0.3 pi to 0.3 pi gives a start of about 576 (36 degrees) and a span of
    // about 1728 (108 degrees).
    const QRectF square(pivot.x() - r, pivot.y() - r, 2 * r, 2 * r);
    painter.drawPie(square, int((a + pi / 2) * 360 * 16 / (2 * pi)), int((b - a) * 360 * 16 / (2 * pi)));
}

} // namespace

PitchOffsetDisplay::PitchOffsetDisplay(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                                       std::shared_ptr<TuningAccuracy> accuracy, QWidget* parent)
    : QFrame(parent)
    , m_history(std::move(history))
    , m_accuracy(std::move(accuracy))
{
    if (m_history)
        connect(m_history.get(), SIGNAL(estimateAdded()), this, SLOT(estimateUpdated()));
    setMinimumSize(100, 100);
}

PitchOffsetDisplay::~PitchOffsetDisplay() = default;

void PitchOffsetDisplay::estimateUpdated()
{
    update();
}

void PitchOffsetDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = fitBox(float(width()), float(height()), 1.5f);
    const QPointF pivot(box.center().x(), box.bottom() - 0.1 * box.height());
    const float r = float(0.8 * box.height());

    painter.setPen(QPen(QBrush(m_bgColor), 0.02 * r, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    painter.setBrush(m_bgColor);
    drawPie(painter, pivot, 1.03f * r, -0.3f * pi, 0.3f * pi);
    painter.setPen(m_approveColor);
    painter.setBrush(m_approveColor);
    // At 0.6 pi per semitone, 0.06 pi is a tenth of a semitone to either side.
    drawPie(painter, pivot, r, -0.06f * pi, 0.06f * pi);

    QPen tick(m_lineColor, int(std::max(2.0f, 0.03f * r)), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(tick);
    for (int i = -4; i <= 4; ++i) {
        const float a = float(i) * 0.06f * pi;
        const QPointF outer(pivot.x() - std::sin(a) * r, pivot.y() - std::cos(a) * r);
        painter.drawLine(outer, pivot + 0.8 * (outer - pivot));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_lineColor);
    painter.drawEllipse(pivot, 0.03 * r, 0.03 * r);

    if (!m_history || !m_accuracy)
        return;
    const Hearken::PitchEstimate& e = m_history->back();
    const bool voiced = e.frequency != 0.0f;
    if (!voiced && m_needleAngle < noNeedleSemitones)
        return;
    QColor colour = m_needleColorInactive;
    if (voiced) {
        m_accuracy->putPitch(e.frequency, m_a4RefHz);
        const float offset = m_accuracy->offsetSemitones();
        // A reading without a finite offset leaves the needle where it was.
        if (std::isfinite(offset)) {
            // An offset of 0.25 turns the needle by 0.15 pi, 27 degrees to the right; beyond half
            // a semitone it stops at the end of the arc.
            m_needleAngle = std::clamp(offset, -0.5f, 0.5f) * radiansPerSemitone;
            colour = m_needleColorActive;
        }
        if (m_needleAngle < noNeedleSemitones)
            return;
    }
    tick.setColor(colour);
    painter.setPen(tick);
    painter.drawLine(pivot, QPointF(pivot.x() + std::sin(m_needleAngle) * r, pivot.y() - std::cos(m_needleAngle) * r));
}

} // namespace HearkenUI

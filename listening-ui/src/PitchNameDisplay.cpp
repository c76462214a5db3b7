/*
 * Shows the newest pitch estimate as a note name beside two arrows that tell which way to tune. A
 * new estimate in the history only asks for a repaint; paintEvent() then feeds the frequency to
 * the shared TuningAccuracy and reads key and offset back. Name and offset are kept between
 * paints, so the last note stays on screen through silence.
 */
#include <HearkenUI/PitchNameDisplay.h>
#include <HearkenUI/TuningAccuracy.h>

#include "FitBox.h"

#include <Hearken/PitchHistoryMonophonic.h>
#include <Toneforge/NoteOn.h>
#include <Widgetry/PaintUtils.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

namespace {

// The bound is exclusive: an offset of 0.09 is approved, 0.1 is not.
constexpr float approveSemitones = 0.1f;

} // namespace

PitchNameDisplay::PitchNameDisplay(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                                   std::shared_ptr<TuningAccuracy> accuracy, QWidget* parent)
    : QFrame(parent)
    , m_history(std::move(history))
    , m_accuracy(std::move(accuracy))
{
    if (m_history)
        connect(m_history.get(), SIGNAL(estimateAdded()), this, SLOT(estimateUpdated()));
    setMinimumSize(100, 100);
}

PitchNameDisplay::~PitchNameDisplay() = default;

void PitchNameDisplay::estimateUpdated()
{
    update();
}

void PitchNameDisplay::paintEvent(QPaintEvent*)
{
    if (!m_history || !m_accuracy)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = fitBox(float(width()), float(height()), 1.3f);
    const Hearken::PitchEstimate& e = m_history->back();
    const bool voiced = e.frequency != 0.0f;
    if (!voiced && m_noteName.isEmpty())
        return;
    // An unvoiced estimate, or one without a key, repaints the kept name in this colour; approval
    // below still overrides it.
    QColor colour = m_inactiveColor;
    if (voiced) {
        m_accuracy->putPitch(e.frequency, m_a4RefHz);
        m_offset = std::clamp(m_accuracy->offsetSemitones(), -0.5f, 0.5f);
        const int key = m_accuracy->key();
        if (key < 1 && m_noteName.isEmpty())
            return;
        if (key >= 1) {
            colour = m_activeColor;
            m_noteName = Toneforge::NoteOn::keyToNoteName(key);
        }
    }
    const bool approved = std::abs(m_offset) < approveSemitones;
    if (approved)
        colour = m_approveColor;

    painter.setPen(colour);
    Widgetry::PaintUtils::setFontSizePixels(painter, float(box.height()));
    // A name with an accidental is wider than its letter: it shrinks to stay clear of the arrows.
    const double room = 0.75 * box.width() - 0.3 * box.height() / 2 - 0.02 * box.width();
    const double advance = QFontMetricsF(painter.font()).horizontalAdvance(m_noteName);
    // Text width grows in step with font size, so the ratio gives the size that just fits: for a
    // box of 130 by 100 the room is 97.5 - 15 - 2.6 = 79.9, and a name 100 wide drops from 100 to
    // 79.9 pixels.
    if (advance > room && advance > 0)
        Widgetry::PaintUtils::setFontSizePixels(painter, float(box.height() * room / advance));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, m_noteName);

    painter.save();
    painter.translate(box.left(), box.top() - 0.1 * box.height());
    const double h = box.height() / 2;
    const double x0 = 0.75 * box.width();
    painter.setBrush(colour);
    painter.setPen(QPen(QBrush(colour), 0.045 * h, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    // A positive offset shows the arrow pointing down, a negative one the arrow pointing up, and
    // an approved one both.
    if (approved || m_offset > 0) {
        const QPointF down[] = {{x0, 0.9 * h}, {x0 + 0.3 * h, 0.1 * h}, {x0 - 0.3 * h, 0.1 * h}};
        painter.drawPolygon(down, 3, Qt::OddEvenFill);
    }
    if (approved || m_offset < 0) {
        const QPointF up[] = {{x0, 1.1 * h}, {x0 + 0.3 * h, 1.9 * h}, {x0 - 0.3 * h, 1.9 * h}};
        painter.drawPolygon(up, 3, Qt::OddEvenFill);
    }
    painter.restore();
}

} // namespace HearkenUI

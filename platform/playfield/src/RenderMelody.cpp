/*
 * Turns the notes of a track into horizontal bars, with time along x and pitch along y, and paints
 * them with rounded ends or as a cave whose ceiling and floor follow them. prepare has to come
 * first: it fills the bar list, the bar height and the area, which both render methods then read.
 * setNoteState changes a bar by index afterwards, and the plain render picks its fill colour from
 * that state when it next paints.
 */
#include <Playfield/PitchToPixel.h>
#include <Playfield/RenderMelody.h>
#include <Playfield/UIColors.h>

#include <Basalt/Trace.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Scorebase;

namespace Playfield {

namespace {

const char* noteName(int noteNumber)
{
    static const char* names[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // The second modulo lifts negative numbers into range: -1 gives -1, then 11, so "B".
    return names[((noteNumber % 12) + 12) % 12];
}

} // namespace

RenderMelody::RenderMelody() = default;
RenderMelody::~RenderMelody() = default;

bool RenderMelody::prepare(std::shared_ptr<SequenceTrack> track, std::shared_ptr<SongTimeStructure> timing, int view,
    float melodyScale, std::shared_ptr<PitchToPixel> mapping)
{
    m_notes.clear();
    m_view = view;
    // Written as a negated comparison so that a NaN scale is refused too. The bars are already
    // cleared, so a refused call leaves nothing to draw.
    if (!track || !timing || !mapping || !(melodyScale > 0.0f)) {
        Basalt::Trace::error("RenderMelody::prepare # Missing track, timing or mapping");
        return false;
    }
    // A bar is 1.2 semitone distances high, measured between notes 60 and 61, and at least 8. A
    // distance of 10 gives 12.
    m_barHeight = std::max(8.0f, std::fabs(mapping->noteNumberToY(61.0f) - mapping->noteNumberToY(60.0f)) * 1.2f);
    QRectF bounds;
    for (const auto& event : track->eventsRef()) {
        const NoteSequenceEvent* note = event->asNoteEvent();
        if (!note)
            continue;
        const double begin = timing->songTimeToSeconds(note->beginTime());
        const double end = timing->songTimeToSeconds(note->beginTime(), note->durationSixteenths());
        const float y = mapping->noteNumberToY(static_cast<float>(note->noteNumberInt()));
        Bar bar;
        // Four units are taken off the width to leave a gap before the next bar, but very short
        // notes keep a width of 4. Half a second at a scale of 100 gives 46.
        bar.rect = QRectF(
            begin * melodyScale, y - m_barHeight / 2, std::max(4.0, (end - begin) * melodyScale - 4.0), m_barHeight);
        bar.noteNumber = note->noteNumberInt();
        // A bar's index is the note's place among the track's note events; other events do not
        // count.
        m_notes.push_back(bar);
        bounds = bounds.isNull() ? bar.rect : bounds.united(bar.rect);
    }
    m_area = bounds.isNull() ? QRectF() : bounds.adjusted(-200, -300, 200, 300);
    return !m_notes.empty();
}

void RenderMelody::setNoteState(int noteIndex, int state, float quality)
{
    if (noteIndex < 0 || noteIndex >= noteCount())
        return;
    m_notes[static_cast<size_t>(noteIndex)].state = state;
    m_notes[static_cast<size_t>(noteIndex)].quality = quality;
}

QPointF RenderMelody::noteCenter(int noteIndex) const
{
    if (noteIndex < 0 || noteIndex >= noteCount())
        return {};
    const QRectF& rect = m_notes[static_cast<size_t>(noteIndex)].rect;
    // This is the centre of the rounded left end, where the note begins, not the middle of the
    // bar.
    return QPointF(rect.left() + m_barHeight / 2, rect.center().y());
}

void RenderMelody::render(Context& context)
{
    QPainter& painter = context.painter();
    const QRectF view = context.viewRect();
    const UIColors& colours = UIColors::instance();
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(m_barHeight * 0.7f)));
    painter.setFont(font);
    for (const Bar& bar : m_notes) {
        if (bar.rect.right() < view.left() || bar.rect.left() > view.right())
            continue;
        // State 0 keeps the plain score colour, and quality counts from any other state on.
        const QColor fill = bar.state == 0 ? colours.score : colours.quality(bar.quality);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bar.rect, m_barHeight / 2, m_barHeight / 2);
        if (m_view == 1) {
            painter.setPen(Qt::white);
            painter.drawText(bar.rect.adjusted(m_barHeight * 0.3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                noteName(bar.noteNumber));
        }
    }
}

void RenderMelodyCave::render(Context& context)
{
    if (m_notes.empty())
        return;
    QPainter& painter = context.painter();
    const QRectF view = context.viewRect();
    // Ceiling and floor follow the notes, with room to play around them.
    const double gap = m_barHeight * 3.0;
    QPainterPath ceiling, floor;
    // Filling closes an open path with a line from its last point to its first. Both points lie
    // 2000 beyond the view, so that closing edge stays out of sight.
    ceiling.moveTo(m_area.left(), view.top() - 2000);
    floor.moveTo(m_area.left(), view.bottom() + 2000);
    // Walls run level over a note and slope straight to the next one. With a bar height of 10 they
    // stand 30 above and 30 below its centre.
    for (const Bar& bar : m_notes) {
        ceiling.lineTo(bar.rect.left(), bar.rect.center().y() - gap);
        ceiling.lineTo(bar.rect.right(), bar.rect.center().y() - gap);
        floor.lineTo(bar.rect.left(), bar.rect.center().y() + gap);
        floor.lineTo(bar.rect.right(), bar.rect.center().y() + gap);
    }
    ceiling.lineTo(m_area.right(), view.top() - 2000);
    floor.lineTo(m_area.right(), view.bottom() + 2000);
    QLinearGradient rock(0, view.top(), 0, view.bottom());
    rock.setColorAt(0, QColor(0x3b, 0x2f, 0x4a));
    rock.setColorAt(1, QColor(0x24, 0x1c, 0x30));
    painter.setPen(QPen(QColor(0x6c, 0x5b, 0x7b), 3));
    painter.setBrush(rock);
    painter.drawPath(ceiling);
    painter.drawPath(floor);
}

} // namespace Playfield

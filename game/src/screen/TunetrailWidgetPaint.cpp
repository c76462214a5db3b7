// Painting the running game and placing its buttons. The picture is drawn in a landscape frame of
// reference; an upright widget gets it rotated and its buttons turned on their side.

#include <Tunetrail/TunetrailWidget_D.h>

#include <Basalt/Trace.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/RenderMelody.h>
#include <Playfield/RenderNotation.h>
#include <Playfield/RenderPitch.h>
#include <Scorebase/SongTimeStructure.h>
#include <Widgetry/IconButton.h>

#include <QPainter>

#include <algorithm>

using namespace Playfield;

namespace Tunetrail {

QRectF TunetrailWidget::D::viewFor(float w, float h, QRectF* area)
{
    const float aspect = w / h;
    const float base = aspect >= 1.7222222f ? 1000.0f : 1300.0f;
    const float s = base / h;
    if (area)
        *area = QRectF(0, 0, s * w, s * h);
    return QRectF(0, 0, aspect * base, base);
}

void TunetrailWidget::D::paintEvent()
{
    QRectF r(0, 0, m_widget->width(), m_widget->height());
    bool rotated = false;
    if (r.height() > r.width()) {
        r = r.transposed();
        rotated = true;
    }
    if (r.isEmpty())
        return;
    QRectF area;
    QRectF view = viewFor(float(r.width()), float(r.height()), &area);
    RenderObject::Context context(m_widget, r, r, rotated);
    QPainter& painter = context.painter();
    painter.fillRect(m_widget->rect(), QColor(QStringLiteral("#eeeeee")));
    context.setAreaRect(area);

    QPointF p;
    if (m_melody) {
        painter.fillRect(r, QColor(QStringLiteral("white")));
        p = QPointF(
            m_melodyScale * m_context->timing()->songTimeToSeconds(m_currentSongTime), m_melody->area().center().y());
    } else if (m_notation) {
        p = QPointF(m_notation->songTimeToX(m_currentSongTime, false), m_notation->centerLineY());
    } else {
        Basalt::Trace::error("TunetrailWidget::paintEvent # No way to render the music!");
    }
    if (m_stage == 2)
        p.rx() += m_endScrollOffset;
    const float x = float(p.x());
    view.moveCenter(p);
    view.translate((0.5 - double(m_positionFraction)) * view.width(), 0.0);
    const QRectF unzoomed = view;
    const float z = m_context ? m_context->options().zoomFactor() : 1.0f;
    if (z < 0.999f || z > 1.001f) {
        const QPointF centre = view.center();
        view.setSize(view.size() / double(z));
        view.moveCenter(centre);
    }
    context.setViewRect(view);
    m_lastView = view;
    m_lastRotated = rotated;

    const float m = 0.05f * float(unzoomed.width());
    const float l = 0.06f * float(unzoomed.height());
    if (m_pitch)
        m_pitch->setCurrentX(x);
    const int display = m_context ? m_context->userContext().playerPositionDisplay() : 0;
    if (m_images) {
        if (RenderImages::Item* indicator = m_images->itemById(m_indicatorId)) {
            const QPixmap& pixmap = indicator->pixmap;
            const float ratio = pixmap.height() > 0 ? float(pixmap.width()) / float(pixmap.height()) : 1.0f;
            if (display == 1) {
                indicator->rect = QRectF(x, -1000, 15, 2000);
            } else if (display == 2) {
                indicator->rect = QRectF(x - m, view.top() + l, m, m * ratio);
            } else if (display == 3) {
                const float v = 0.02f * float(unzoomed.height());
                indicator->rect = QRectF(x - m, view.top() + v, m, m * ratio);
                if (RenderImages::Item* bottom = m_images->itemById(m_bottomIndicatorId))
                    bottom->rect = QRectF(x - m, view.bottom() - v, m, -(m * ratio));
            }
        }
    }
    if (m_paintCount % 50 == 0)
        context.printToTerminal(0);
    if (RenderImages::Item* gradient = m_images ? m_images->itemById(m_gradientId) : nullptr) {
        gradient->rect = QRectF(unzoomed.left(), unzoomed.top() - 1000,
            unzoomed.width() * double(m_positionFraction) - 0.45 * double(m), unzoomed.height() + 2000);
    } else if (m_images) {
        Basalt::Trace::error("TunetrailWidget::D::paintEvent # Missing overlay");
    }
    const QTransform before = painter.transform();
    painter.setTransform(context.screenTransform(), true);
    m_renderStack.render(context);
    if (m_notation && !m_staffSymbols.empty() && m_stage < 2) {
        const QTransform scene = painter.transform();
        // Down by the staff's height and 6 % of the view, as the notation expects when it draws the
        // symbols back onto the scrolling staff.
        painter.translate(0, 4.0 * double(m_notation->lineYDistance()) + 0.06 * context.viewRect().height());
        // A bar before the first (a count-in) shows the first entry.
        const size_t index = size_t(std::clamp(m_currentSongTime.bar, 0, int(m_staffSymbols.size()) - 1));
        m_notation->renderStaffSymbols(context, m_staffSymbols[index], false);
        painter.setTransform(scene);
    }
    ++m_paintCount;
    painter.setTransform(before);
}

void TunetrailWidget::D::updateLayout()
{
    float W = float(m_widget->width());
    float H = float(m_widget->height());
    if (W < H)
        std::swap(W, H);
    const float cx = W / 2.0f;
    const float b = H / 10.0f;
    const float y = H - 1.8f * b;
    const int bh = int(b);
    if (m_backButton) {
        const float bw = m_backButton->widthForHeight(b);
        placeButton(m_backButton, QRect(int(bw / 2.0f), int(bw / 2.0f), int(bw), bh));
    }
    if (m_listButton)
        placeButton(m_listButton, QRect(int(cx - 2.5f * b), int(y), int(m_listButton->widthForHeight(b)), bh));
    if (m_replayButton)
        placeButton(m_replayButton, QRect(int(cx - 0.5f * b), int(y), int(m_replayButton->widthForHeight(b)), bh));
    if (m_nextButton)
        placeButton(m_nextButton, QRect(int(cx + 1.5f * b), int(y), int(m_nextButton->widthForHeight(b)), bh));
}

void TunetrailWidget::D::placeButton(Widgetry::IconButton* button, const QRect& rect)
{
    // In the centred frame of the demo end the frame's layout places the buttons.
    if (button->parentWidget() != m_widget)
        return;
    if (m_widget->width() < m_widget->height()) {
        const QSize size = rect.size().transposed();
        button->setGeometry(QRect(QPoint(m_widget->width() - rect.y() - size.width(), rect.x()), size));
        button->setRotation(90);
    } else {
        button->setGeometry(rect);
        button->setRotation(0);
    }
}

} // namespace Tunetrail

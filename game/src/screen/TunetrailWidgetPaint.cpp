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

// Turns the current song time into a view on the scrolling music and paints it, in landscape
// coordinates even when the widget is upright. viewFor gives the size: the height is 1000, or 1300
// below an aspect of 1.7222222, and the width follows, so 1200 by 600 pixels yield 2000 by 1000.
// paintEvent moves that view to the song position, sets the overlay rectangles and renders the
// stack, then the staff symbols. updateLayout and placeButton use the same upright test, so the
// buttons turn with the picture.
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
    QRectF r(0, 0, widget->width(), widget->height());
    bool rotated = false;
    if (r.height() > r.width()) {
        r = r.transposed();
        rotated = true;
    }
    // An empty widget must stop here, since viewFor divides by the height.
    if (r.isEmpty())
        return;
    QRectF area;
    QRectF view = viewFor(float(r.width()), float(r.height()), &area);
    RenderObject::Context context(widget, r, r, rotated);
    QPainter& painter = context.painter();
    painter.fillRect(widget->rect(), QColor(QStringLiteral("#eeeeee")));
    context.setAreaRect(area);

    QPointF p;
    if (melody) {
        painter.fillRect(r, QColor(QStringLiteral("white")));
        p = QPointF(
            melodyScale * gameplayContext->timing()->songTimeToSeconds(currentSongTime), melody->area().center().y());
    } else if (notation) {
        p = QPointF(notation->songTimeToX(currentSongTime, false), notation->centerLineY());
    } else {
        Basalt::Trace::error("TunetrailWidget::paintEvent # No way to render the music!");
    }
    if (stage == 2)
        p.rx() += endScrollOffset;
    const float x = float(p.x());
    view.moveCenter(p);
    // Puts p at positionFraction of the width instead of the middle: with 0.3 and a width of 2000
    // the view moves right by 400, which leaves p 600 from its left edge.
    view.translate((0.5 - double(positionFraction)) * view.width(), 0.0);
    const QRectF unzoomed = view;
    const float z = gameplayContext ? gameplayContext->options().zoomFactor() : 1.0f;
    if (z < 0.999f || z > 1.001f) {
        const QPointF centre = view.center();
        // setSize keeps the top left corner, so the old centre has to be restored. A zoom of 2
        // halves both sides.
        view.setSize(view.size() / double(z));
        view.moveCenter(centre);
    }
    context.setViewRect(view);
    lastView = view;
    lastRotated = rotated;

    // Both come from the unzoomed view, so zoom does not alter them: 2000 by 1000 gives 100 and
    // 60.
    const float m = 0.05f * float(unzoomed.width());
    const float l = 0.06f * float(unzoomed.height());
    if (pitch)
        pitch->setCurrentX(x);
    const int display = gameplayContext ? gameplayContext->userContext().playerPositionDisplay() : 0;
    if (images) {
        if (RenderImages::Item* indicator = images->itemById(indicatorId)) {
            const QPixmap& pixmap = indicator->pixmap;
            const float ratio = pixmap.height() > 0 ? float(pixmap.width()) / float(pixmap.height()) : 1.0f;
            if (display == 1) {
                indicator->rect = QRectF(x, -1000, 15, 2000);
            } else if (display == 2) {
                indicator->rect = QRectF(x - m, view.top() + l, m, m * ratio);
            } else if (display == 3) {
                const float v = 0.02f * float(unzoomed.height());
                indicator->rect = QRectF(x - m, view.top() + v, m, m * ratio);
                if (RenderImages::Item* bottom = images->itemById(bottomIndicatorId))
                    bottom->rect = QRectF(x - m, view.bottom() - v, m, -(m * ratio));
            }
        }
    }
    // The count starts at 0, so the first paint to get here prints, and then every fiftieth after
    // it.
    if (paintCount % 50 == 0)
        context.printToTerminal(0);
    if (RenderImages::Item* gradient = images ? images->itemById(gradientId) : nullptr) {
        // Ends just short of the song position: a width of 2000, a fraction of 0.3 and m of 100
        // give 600 - 45 = 555. The extra 1000 above and below reaches past the unzoomed view.
        gradient->rect = QRectF(unzoomed.left(), unzoomed.top() - 1000,
            unzoomed.width() * double(positionFraction) - 0.45 * double(m), unzoomed.height() + 2000);
    } else if (images) {
        Basalt::Trace::error("TunetrailWidget::D::paintEvent # Missing overlay");
    }
    const QTransform before = painter.transform();
    painter.setTransform(context.screenTransform(), true);
    renderStack.render(context);
    // The test for entries also protects the clamp, whose upper bound would be -1 for an empty
    // list. With 8 entries, bar 11 shows the last one, index 7.
    if (notation && !staffSymbols.empty() && stage < 2) {
        const QTransform scene = painter.transform();
        // Down by the staff's height and 6 % of the view, as the notation expects when it draws the
        // symbols back onto the scrolling staff.
        painter.translate(0, 4.0 * double(notation->lineYDistance()) + 0.06 * context.viewRect().height());
        // A bar before the first (a count-in) shows the first entry.
        const size_t index = size_t(std::clamp(currentSongTime.bar, 0, int(staffSymbols.size()) - 1));
        notation->renderStaffSymbols(context, staffSymbols[index], false);
        painter.setTransform(scene);
    }
    ++paintCount;
    painter.setTransform(before);
}

void TunetrailWidget::D::updateLayout()
{
    // Works in landscape measures, so the sides are swapped for an upright widget. At 1000 by 500,
    // b is 50 and the lower three buttons start at x 375, 475 and 575, with y at 410.
    float W = float(widget->width());
    float H = float(widget->height());
    if (W < H)
        std::swap(W, H);
    const float cx = W / 2.0f;
    const float b = H / 10.0f;
    const float y = H - 1.8f * b;
    const int bh = int(b);
    if (backButton) {
        const float bw = backButton->widthForHeight(b);
        placeButton(backButton, QRect(int(bw / 2.0f), int(bw / 2.0f), int(bw), bh));
    }
    if (listButton)
        placeButton(listButton, QRect(int(cx - 2.5f * b), int(y), int(listButton->widthForHeight(b)), bh));
    if (replayButton)
        placeButton(replayButton, QRect(int(cx - 0.5f * b), int(y), int(replayButton->widthForHeight(b)), bh));
    if (nextButton)
        placeButton(nextButton, QRect(int(cx + 1.5f * b), int(y), int(nextButton->widthForHeight(b)), bh));
}

void TunetrailWidget::D::placeButton(Widgetry::IconButton* button, const QRect& rect)
{
    // In the centred frame of the demo end the frame's layout places the buttons.
    if (button->parentWidget() != widget)
        return;
    // Turns the landscape rectangle clockwise: in an upright widget 500 wide, one at (375, 410)
    // sized 60 by 50 becomes 50 by 60 at (40, 375). The lower edge of the landscape is thus the
    // left side of the widget.
    if (widget->width() < widget->height()) {
        const QSize size = rect.size().transposed();
        button->setGeometry(QRect(QPoint(widget->width() - rect.y() - size.width(), rect.x()), size));
        button->setRotation(90);
    } else {
        button->setGeometry(rect);
        button->setRotation(0);
    }
}

} // namespace Tunetrail

/*
 * Shows a head stock with its pegs and colours each peg by how far its string is off pitch. A
 * resize loads the pictures and prepares each peg in three colours; painting only picks among
 * them. Each new estimate in the history triggers a repaint, and paintEvent itself feeds the
 * newest pitch to the accuracy model, stores the offset in the matching peg and rings that peg.
 * Offsets stay in the pegs between paints, so a string once in tune keeps its colour while others
 * are played.
 */
#include <HearkenUI/HeadStockDisplay.h>
#include <HearkenUI/TuningAccuracyFixedNotes.h>

#include <Hearken/PitchHistoryMonophonic.h>
#include <Widgetry/ImageUtils.h>
#include <Widgetry/SvgCache.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

namespace {

constexpr float approveSemitones = 0.2f;
constexpr int coveredAlpha = 10;
constexpr int smallestPicturePixels = 50;

// The bounding box of the pixels that show; the whole image when none does, empty for a null one.
QRect opaqueRect(const QImage& image)
{
    if (image.isNull())
        return QRect();
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > coveredAlpha) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return image.rect();
    return QRect(left, top, right - left, bottom - top);
}

// QImage shares its pixels until one copy is written to, so the source stays unchanged for the
// next colour.
QPixmap recoloured(const QImage& image, const QColor& colour)
{
    QImage copy = image;
    Widgetry::ImageUtils::recolor(copy, colour);
    return QPixmap::fromImage(copy);
}

} // namespace

HeadStockDisplay::HeadStockDisplay(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                                   std::shared_ptr<TuningAccuracyFixedNotes> accuracy, const QString& name,
                                   int pegCount, QWidget* parent)
    : QFrame(parent)
    , m_history(std::move(history))
    , m_accuracy(std::move(accuracy))
    , m_name(name)
    , m_pegCount(std::max(0, pegCount))
{
    // The history may be null; the display then paints without a current pitch.
    if (m_history)
        connect(m_history.get(), &Hearken::PitchHistoryMonophonic::estimateAdded, this, [this] { update(); });
}

HeadStockDisplay::~HeadStockDisplay() = default;

void HeadStockDisplay::setA4RefHz(float hz)
{
    m_a4RefHz = hz;
    update();
}

void HeadStockDisplay::setHighlightPeg(int peg)
{
    m_highlightPeg = peg;
    update();
}

int HeadStockDisplay::margin() const
{
    return 2 * int(float(std::max(width(), height())) * m_marginFactor);
}

void HeadStockDisplay::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int m = margin();
    // The lower limit keeps the requested picture size positive when the margin eats up a tiny
    // widget.
    const int w = std::max(smallestPicturePixels, width() - m);
    const int h = std::max(smallestPicturePixels, height() - m);
    Widgetry::SvgCache& cache = Widgetry::SvgCache::instance();
    m_headStock = QPixmap::fromImage(cache.pixmap(m_name + QStringLiteral("-core.svg"), h, h).toImage());

    // A new size forgets which pegs were tuned.
    m_pegs.clear();
    const QColor foreground = palette().color(foregroundRole());
    // File names count pegs from 1, m_pegs from 0. A peg whose picture is missing still gets an
    // entry, or the later ones would no longer match the key indexes of the accuracy model.
    for (int i = 1; i <= m_pegCount; ++i) {
        const QImage image = cache.pixmap(m_name + QStringLiteral("-peg-") + QString::number(i) + QStringLiteral(".svg"), w, h)
                                 .toImage();
        Peg peg;
        peg.opaqueRect = opaqueRect(image);
        if (!image.isNull()) {
            peg.normal = recoloured(image, foreground);
            peg.tryPixmap = recoloured(image, m_tryColor);
            peg.approve = recoloured(image, m_approveColor);
        }
        m_pegs.push_back(peg);
    }
}

// The largest centred rectangle with the head stock's proportions inside the margins. A square
// picture in a 500 by 300 widget with a margin of 20 becomes 280 by 280 at (110, 10).
QRectF HeadStockDisplay::pictureRect() const
{
    const int m = margin();
    const QSizeF size = QSizeF(m_headStock.size()).scaled(QSizeF(width() - m, height() - m), Qt::KeepAspectRatio);
    return QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

void HeadStockDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(contentsRect(), m_bgColor);
    const QRectF picture = pictureRect();
    if (!m_headStock.isNull())
        painter.drawPixmap(picture, m_headStock, QRectF(m_headStock.rect()));

    int current = -1;
    // The conditional yields a temporary, which the reference keeps alive to the end of the
    // function. A frequency of 0 means no pitch: no peg is current and the stored offsets stay.
    const Hearken::PitchEstimate& e = m_history ? m_history->back() : Hearken::PitchEstimate();
    if (m_accuracy && e.frequency != 0.0f) {
        // Must come before the index and the offset are read, as both are taken for this pitch.
        m_accuracy->putPitch(e.frequency, m_a4RefHz);
        current = m_accuracy->indexOfKeyInVector();
        // The model may know more keys than there are pegs: such a key lights none.
        if (current >= int(m_pegs.size()))
            current = -1;
        if (current >= 0)
            m_pegs[size_t(current)].offset = m_accuracy->offsetSemitones();
    }

    for (size_t i = 0; i < m_pegs.size(); ++i) {
        const Peg& peg = m_pegs[i];
        // Being in tune wins over being current: an offset of -0.15 shows the approve colour on
        // any peg, while 0.3 shows the try colour on the current peg and the normal one elsewhere.
        const QPixmap& pixmap = std::abs(peg.offset) < approveSemitones ? peg.approve
                                                                         : (int(i) == current ? peg.tryPixmap : peg.normal);
        if (!pixmap.isNull())
            painter.drawPixmap(picture, pixmap, QRectF(pixmap.rect()));
    }
    // Drawn after all pegs so that none covers the ring.
    if (current >= 0)
        drawRing(painter, picture, m_pegs[size_t(current)]);
}

void HeadStockDisplay::drawRing(QPainter& painter, const QRectF& picture, const Peg& peg)
{
    // Nothing to put a ring around, and no width to scale by.
    if (peg.normal.isNull() || peg.normal.width() <= 0 || peg.normal.height() <= 0)
        return;
    const QPoint centre = peg.opaqueRect.center();
    const double pw = peg.normal.width();
    const double ph = peg.normal.height();
    const QPointF at(picture.left() + 1 + picture.width() * centre.x() / pw,
                     picture.top() + 1 + picture.height() * centre.y() / ph);
    // Converts from peg picture pixels to the drawn size: an opaque width of 40 in a 400 pixel
    // picture drawn 200 wide gives a radius of 200 * 28 / 400 = 14.
    const double radius = picture.width() * (0.7 * peg.opaqueRect.width()) / pw;
    const QColor colour = std::abs(peg.offset) < approveSemitones ? m_approveColor : m_tryColor;
    painter.setPen(QPen(QBrush(colour), 0.1 * radius, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
}

} // namespace HearkenUI

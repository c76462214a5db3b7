/*
 * Keeps a list of text items and draws them in the order they were added, each shrunk towards the
 * width of its rectangle. The id returned by addText() is the handle for finding or erasing an
 * item later.
 */
#include <Playfield/RenderText.h>

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace Playfield {

RenderText::RenderText() = default;
RenderText::~RenderText() = default;

int RenderText::addText(
    const QRectF& rect, int alignment, const QString& text, float size, const QColor& color, int font, bool outline)
{
    Item item;
    // Ids count up and are not reused after an erase, so an old id finds nothing rather than
    // another item.
    item.id = m_nextId++;
    item.rect = rect;
    item.alignment = alignment;
    item.text = text;
    item.size = std::isfinite(size) && size > 0.0f ? size : 16.0f;
    item.color = color;
    item.font = font;
    item.outline = outline;
    m_items.push_back(item);
    return item.id;
}

bool RenderText::eraseItem(int id)
{
    auto found = std::find_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; });
    if (found == m_items.end())
        return false;
    m_items.erase(found);
    return true;
}

// Points at the stored item itself, so changes show at the next render. The pointer must not be
// used after that item is erased; an unknown id gives null.
RenderText::Item* RenderText::item(int id)
{
    auto found = std::find_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; });
    return found == m_items.end() ? nullptr : &*found;
}

void RenderText::render(Context& context)
{
    QPainter& painter = context.painter();
    for (const Item& item : m_items) {
        painter.save();
        // Such an item has its rectangle taken in device pixels; the restore below brings the
        // scene transform back for the next item.
        if (item.pixelPlaced)
            painter.resetTransform();
        QFont font = painter.font();
        font.setBold(item.font == 1 || item.font == 0);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(item.size))));
        // Shrink until the text fits the rectangle's width.
        for (int i = 0; i < 12; ++i) {
            const QFontMetricsF metrics(font);
            if (metrics.horizontalAdvance(item.text) <= item.rect.width() || font.pixelSize() <= 6)
                break;
            // A size of 40 goes to 36, 32, 28 and so on. Shrinking ends at 6 pixels or after
            // twelve steps, so very long text can still be too wide.
            font.setPixelSize(std::max(6, static_cast<int>(font.pixelSize() * 0.9)));
        }
        painter.setFont(font);
        if (item.outline) {
            // The outline is four translucent copies, each shifted by one unit, and has to be
            // drawn first to lie beneath the text.
            painter.setPen(QColor(255, 255, 255, 200));
            for (const QPointF shift : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
                painter.drawText(item.rect.translated(shift), item.alignment, item.text);
        }
        painter.setPen(item.color);
        painter.drawText(item.rect, item.alignment, item.text);
        painter.restore();
    }
}

} // namespace Playfield

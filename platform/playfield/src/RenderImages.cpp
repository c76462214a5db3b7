/*
 * Keeps a list of images and draws them in the order they were loaded, later ones over earlier
 * ones. Loading hands out an id, by which an image can be found, changed or erased. Rendering
 * reads each item afresh, so a change made through itemById shows the next time the stack is
 * drawn.
 */
#include <Playfield/RenderImages.h>

#include <Widgetry/PixmapCache.h>

#include <Basalt/Trace.h>

#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace Playfield {

RenderImages::RenderImages() = default;
RenderImages::~RenderImages() = default;

RenderImages::ImageId RenderImages::loadImage(
    const QString& path, const QRectF& rect, int transform, bool vector, double rotation)
{
    // Needed for vector images too: the pixmap gives their natural size and stands in when the SVG
    // cannot be rendered.
    const QPixmap pixmap = Widgetry::PixmapCache::instance()->pixmap(path);
    if (pixmap.isNull()) {
        Basalt::Trace::error("RenderImages::loadImage # Could not load \"%s\"", path.toUtf8().constData());
        return invalidId;
    }
    Entry entry;
    // Erasing does not give numbers back, so the id of an erased image does not come to mean a
    // newer one.
    entry.item.id = m_nextId++;
    entry.item.path = path;
    entry.item.pixmap = pixmap;
    entry.item.rect = rect;
    // 0 draws at the pixmap's own size, 1 fits it into the rectangle with its proportions kept,
    // and 2 stretches it to fill. Other values go to the nearest of these.
    entry.item.transform = std::clamp(transform, 0, 2);
    entry.item.vector = vector && path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    entry.rotation = std::isfinite(rotation) ? rotation : 0.0;
    if (entry.item.vector)
        entry.svg = std::make_shared<QSvgRenderer>(path);
    m_entries.push_back(std::move(entry));
    return m_entries.back().item.id;
}

RenderImages::Item* RenderImages::itemById(ImageId id)
{
    // The result points into the list, so look it up again after loading or erasing an image
    // instead of keeping it.
    for (Entry& entry : m_entries) {
        if (entry.item.id == id)
            return &entry.item;
    }
    return nullptr;
}

bool RenderImages::eraseImage(ImageId id)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.item.id == id; });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    return true;
}

void RenderImages::render(Context& context)
{
    QPainter& painter = context.painter();
    for (const Entry& entry : m_entries) {
        const Item& item = entry.item;
        // Only a size of exactly zero is skipped; negative ones are valid and are normalized
        // below.
        if (!item.visible || item.rect.width() == 0.0 || item.rect.height() == 0.0)
            continue;
        painter.save();
        painter.setOpacity(item.opacity);
        // A negative width or height extends the rectangle left or up from its corner.
        const QRectF target = item.rect.normalized();
        // With the origin at the centre, the rotation turns the image in place; the local
        // rectangles are laid out around (0, 0) for that reason.
        painter.translate(target.center());
        painter.rotate(entry.rotation);
        QRectF local(-target.width() / 2, -target.height() / 2, target.width(), target.height());
        if (item.transform == 0) {
            // Only the size changes, so the image starts at the rectangle's top left corner, not
            // centred, and may reach beyond it.
            local.setSize(item.pixmap.size());
        } else if (item.transform == 1) {
            // A pixmap of 200 by 100 in a rectangle of 100 by 100 becomes 100 by 50, centred at
            // (-50, -25).
            QSizeF fitted = QSizeF(item.pixmap.size()).scaled(target.size(), Qt::KeepAspectRatio);
            local = QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height());
        }
        if (item.vector && entry.svg && entry.svg->isValid()) {
            entry.svg->render(&painter, local);
        } else {
            painter.drawPixmap(local, item.pixmap, QRectF(item.pixmap.rect()));
        }
        painter.restore();
    }
}

} // namespace Playfield
